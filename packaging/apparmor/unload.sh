# Before the program goes, while the profile is still there: out of the running kernel.
qv_apparmor_unload() {
  [ -f "$qv_profile" ] && command -v apparmor_parser >/dev/null 2>&1 && qv_apparmor_running || return 0
  apparmor_parser -R "$qv_profile" >/dev/null 2>&1 || true
}
