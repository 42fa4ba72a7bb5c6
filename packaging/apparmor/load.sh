# After the profile is installed or upgraded.
qv_apparmor_load() {
  [ -f "$qv_profile" ] && command -v apparmor_parser >/dev/null 2>&1 || return 0
  # Read from standard input, the parser only compiles, whatever the disable link says.
  if apparmor_parser -QK <"$qv_profile" >/dev/null 2>&1; then
    if qv_disabled_by_us; then rm -f "$qv_disabled" || true; fi
    if qv_apparmor_running; then
      apparmor_parser -r -T -W "$qv_profile" || true
    fi
  elif [ ! -e "$qv_disabled" ] && [ ! -L "$qv_disabled" ]; then
    { mkdir -p "${qv_disabled%/*}" && ln -s "$qv_disabled_target" "$qv_disabled"; } || true
  fi
}
