# The vendor's deb and rpm: `cmake --build build --target package` writes
# quorvale_<version>_amd64.deb and quorvale-<version>.x86_64.rpm into the build folder.
#
# Both hold the same files (`cmake --install` into /usr, stripped). The executable in each is
# stamped with its package kind on the staged copy (stamp-staged.cmake), so the updater fetches
# and installs the same kind of package; the build tree's program stays unstamped.

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "Quorvale")
set(CPACK_PACKAGE_CONTACT "${QUORVALE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Play the online role-playing game in its own window")
set(CPACK_PACKAGE_DESCRIPTION
"Quorvale Desktop opens the online role-playing game Quorvale in a window of its
own: full screen from the start with the game's shortcuts, a menu in Thai or
English, the window's size and mode remembered between starts, the player's
activity shown in the Discord desktop client, and signed automatic updates
installed only with the player's consent.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvale.com/")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Packages are made from the install rules only, never from the build tree's other files.
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_GENERATOR "DEB")
find_program(RPMBUILD_PROGRAM rpmbuild)
if(RPMBUILD_PROGRAM)
  list(APPEND CPACK_GENERATOR "RPM")
else()
  message(STATUS "rpmbuild not found (Debian package rpm): the package target makes the deb only")
endif()

set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/stamp-staged.cmake")
# Read by stamp-staged.cmake: where the stamping script is and where the program lands.
set(CPACK_QV_STAMP_SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/stamp-package-kind.sh")
set(CPACK_QV_PROGRAM "${CMAKE_INSTALL_BINDIR}/quorvale")

# --- AppArmor -----------------------------------------------------------------------------------
# Where AppArmor lets only programs with a profile make user namespaces (Ubuntu 24.04 and later),
# the web process's sandbox needs this one (apparmor/quorvale says what it allows). It is the
# packages' own configuration file; their scripts load it where AppArmor runs, keep it from the
# system's loading where the parser is too old to read it, and clear what they made when the
# package goes (apparmor/*.sh). Systems without AppArmor (Fedora) only carry the file.
install(FILES apparmor/quorvale DESTINATION /etc/apparmor.d)
foreach(_qv_step IN ITEMS common load unload forget)
  set(_qv_sh "${CMAKE_CURRENT_SOURCE_DIR}/apparmor/${_qv_step}.sh")
  file(READ "${_qv_sh}" _qv_aa_${_qv_step})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qv_sh}")
endforeach()
set(_qv_scripts "${CMAKE_CURRENT_BINARY_DIR}/scripts")
function(_qv_maintainer_script path body)
  file(WRITE "${path}" "${body}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
endfunction()
# dpkg: postinst configure (install and upgrade); postrm remove (the profile, a conffile, is still
# there) and purge (it is gone).
_qv_maintainer_script("${_qv_scripts}/deb/postinst" "#!/bin/sh\nset -e\n\n${_qv_aa_common}\n${_qv_aa_load}
if [ \"$1\" = configure ]; then
  qv_apparmor_load
fi
exit 0
")
_qv_maintainer_script("${_qv_scripts}/deb/postrm" "#!/bin/sh\nset -e\n\n${_qv_aa_common}\n${_qv_aa_unload}\n${_qv_aa_forget}
case \"$1\" in
  remove) qv_apparmor_unload ;;
  purge) qv_apparmor_purge ;;
esac
exit 0
")
# rpm: $1 counts the package's versions installed after the step; 0 means it is being erased.
_qv_maintainer_script("${_qv_scripts}/rpm/post" "${_qv_aa_common}\n${_qv_aa_load}
qv_apparmor_load
exit 0
")
_qv_maintainer_script("${_qv_scripts}/rpm/preun" "${_qv_aa_common}\n${_qv_aa_unload}
if [ \"$1\" = 0 ]; then
  qv_apparmor_unload
fi
exit 0
")
_qv_maintainer_script("${_qv_scripts}/rpm/postun" "${_qv_aa_common}\n${_qv_aa_forget}
if [ \"$1\" = 0 ]; then
  qv_apparmor_forget
fi
exit 0
")

# --- deb --------------------------------------------------------------------------------------
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CPACK_PACKAGE_HOMEPAGE_URL}")
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
# The libraries the program links (GTK, WebKitGTK, libsoup, libcurl, libsodium, libarchive, the
# C++ runtime...) with the lowest versions whose symbols it uses: dpkg-shlibdeps reads them from
# the binary, so the list is never written or kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What runs beside the program and no library link shows:
#  - glib-networking: the TLS back end of GIO; without it the web view cannot load any https page.
#  - xdg-utils | libglib2.0-bin: the desktop's default-handler tools (xdg-open, gio) that open
#    links to other sites in the player's browser when no desktop environment provides one.
#  - fonts-thai-tlwg: the interface and launcher default to Thai; without a Thai font the text
#    shows as boxes on a system set up in another language.
#  - gstreamer1.0-plugins-good: WebKitGTK plays the game's sounds through GStreamer; its base
#    plugins come with libgstreamer-plugins-base, the common formats' decoders with -good.
#  - ca-certificates: the authorities that WebKitGTK (through GnuTLS) and libcurl trust; libcurl
#    only recommends it, and without it no https page and no update can load.
#  - libcurl4, libarchive13, libsodium23: the updater's libraries, which the program loads when
#    the update task runs rather than naming them in the binary (so dpkg-shlibdeps cannot see
#    them); the versions are those dpkg-shlibdeps gave when they were linked.
#  - bubblewrap, xdg-dbus-proxy: the web process runs in WebKitGTK's sandbox, which starts both.
#    Debian's WebKitGTK depends on them today; named here because the program turns the sandbox
#    on, and a WebKitGTK built or packaged without them would leave the web content unconfined.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "glib-networking, ca-certificates, xdg-utils | libglib2.0-bin, fonts-thai-tlwg, gstreamer1.0-plugins-good, libcurl4 (>= 7.16.2), libarchive13 (>= 3.0.4), libsodium23 (>= 1.0.14), bubblewrap, xdg-dbus-proxy")
# Wanted, not needed to play:
#  - gstreamer1.0-libav: decoders for sound formats beyond those of -good (AAC in MP4, ...).
#  - pkexec | policykit-1: an accepted update is installed with administrator rights through
#    pkexec; systems older than Debian 12 ship it in policykit-1 (lintian's note about that name
#    is overridden for this reason). Without either the updater falls back to sudo.
#  - zenity: asks for the password when pkexec is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, pkexec | policykit-1, zenity")
# lintian's notes that do not apply, each with its reason; the file is for Debian's tools only,
# so the rpm leaves it out.
install(FILES lintian-overrides DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME "${PROJECT_NAME}")
file(WRITE "${_qv_scripts}/deb/conffiles" "/etc/apparmor.d/quorvale\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${_qv_scripts}/deb/conffiles;${_qv_scripts}/deb/postinst;${_qv_scripts}/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_RPM_USER_FILELIST "%exclude /usr/share/lintian/overrides/${PROJECT_NAME}"
    "%config(noreplace) /etc/apparmor.d/quorvale")
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE "${_qv_scripts}/rpm/post")
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE "${_qv_scripts}/rpm/preun")
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE "${_qv_scripts}/rpm/postun")

# --- rpm --------------------------------------------------------------------------------------
# Named like the deb, without the package release: quorvale-<version>.<arch>.rpm.
set(CPACK_RPM_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}.${CMAKE_SYSTEM_PROCESSOR}.rpm")
set(CPACK_RPM_PACKAGE_RELEASE "1")
set(CPACK_RPM_PACKAGE_RELEASE_DIST OFF)
set(CPACK_RPM_PACKAGE_LICENSE "MIT")
set(CPACK_RPM_PACKAGE_GROUP "Amusements/Games")
set(CPACK_RPM_PACKAGE_URL "${CPACK_PACKAGE_HOMEPAGE_URL}")
set(CPACK_RPM_COMPRESSION_TYPE "xz")
# rpmbuild's automatic requires read the shared libraries from the binary, as dpkg-shlibdeps
# does for the deb (names like libwebkit2gtk-4.1.so.0()(64bit)). What runs beside it, by Fedora's
# package names, for the same reasons as the deb's list:
#  - glib-networking (GIO's TLS), ca-certificates, xdg-utils (xdg-open; gio itself comes with glib2, which GTK
#    already requires), font(:lang=th) (any Thai font: Fedora's fonts provide their languages,
#    so this picks whichever Thai family the system offers), gstreamer1-plugins-good.
#  - libcurl.so.4, libarchive.so.13, libsodium.so.23: the updater's libraries, loaded when the
#    update task runs, which the automatic requires cannot see (as for the deb).
#  - bubblewrap, xdg-dbus-proxy: WebKitGTK's sandbox, as for the deb.
set(CPACK_RPM_PACKAGE_REQUIRES
    "glib-networking, ca-certificates, xdg-utils, font(:lang=th), gstreamer1-plugins-good, libcurl.so.4()(64bit), libarchive.so.13()(64bit), libsodium.so.23()(64bit), bubblewrap, xdg-dbus-proxy")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# CPack has no variable for weak dependencies or the packager; the preamble takes them here:
#  - gstreamer1-plugin-libav, polkit (pkexec) and zenity as Recommends, like the deb's.
# No /usr/lib/.build-id links: the deb has none, and the two packages hold the same files.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "Recommends: gstreamer1-plugin-libav, polkit, zenity"
    "%define packager ${QUORVALE_PACKAGE_CONTACT}"
    "%define _build_id_links none")
# The package owns only its own files: the folders above them belong to the filesystem package
# and the icon theme, and rpm refuses a package that claims them with other modes.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/share/man /usr/share/man/man6 /usr/share/doc /usr/share/lintian
    /usr/share/lintian/overrides)
foreach(size IN LISTS QUORVALE_ICON_SIZES ITEMS scalable)
  set(_dir "/usr/share/icons/hicolor/${size}x${size}")
  if(size STREQUAL "scalable")
    set(_dir "/usr/share/icons/hicolor/scalable")
  endif()
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION "${_dir}" "${_dir}/apps")
endforeach()
set(CPACK_RPM_CHANGELOG_FILE "${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog" CONTENT
"* ${_qv_weekday} ${_qv_rpm_day} ${QUORVALE_PACKAGE_CONTACT} - ${PROJECT_VERSION}-1
- Quorvale Desktop ${PROJECT_VERSION}.
")

include(CPack)
