# The AppArmor profile of the deb and the rpm (/etc/apparmor.d/quorvale): what their scripts
# share. Each script is this file, then the files of the steps it takes (deb-rpm.cmake). No step
# may fail the package's installation or removal, so every command that can fail is allowed to;
# systems without AppArmor, or without its parser, are left as they are.
qv_profile=/etc/apparmor.d/quorvale
# Where the parser cannot read the profile (older than AppArmor 4, such as Debian 12's, which
# knows neither its abi nor userns), this link keeps the system's own loading of every profile
# from failing on it. Its relative target tells it from a link an administrator made (aa-disable
# writes an absolute one), so only this one is ever taken away again.
qv_disabled=/etc/apparmor.d/disable/quorvale
qv_disabled_target=../quorvale

qv_apparmor_running() {
  [ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" = Y ] &&
    [ -d /sys/kernel/security/apparmor ]
}

qv_disabled_by_us() {
  [ "$(readlink "$qv_disabled" 2>/dev/null)" = "$qv_disabled_target" ]
}
