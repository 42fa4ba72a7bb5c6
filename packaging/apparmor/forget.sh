# After the profile itself is gone: what the scripts and the parser's cache made for it. The
# folders belong to AppArmor's own package and stay.
qv_apparmor_forget() {
  [ ! -e "$qv_profile" ] || return 0
  if qv_disabled_by_us; then rm -f "$qv_disabled" || true; fi
  rm -f /var/cache/apparmor/*/quorvale || true
}

# Purging the deb: its configuration goes whole, the administrator's additions and modes too.
qv_apparmor_purge() {
  [ ! -e "$qv_profile" ] || return 0
  qv_apparmor_forget
  rm -f "$qv_disabled" /etc/apparmor.d/force-complain/quorvale /etc/apparmor.d/local/quorvale || true
}
