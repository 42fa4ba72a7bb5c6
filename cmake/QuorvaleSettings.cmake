# Build-time settings are compiled into a small per-executable library, so that the shipped
# program and the test program share every other library and differ only in this one.
#
# quorvale_add_settings(<target> APP_CONFIG <file> PRESENCE_CONFIG <file>
#                       UPDATE_ENDPOINT <url> UPDATE_PUBKEY <key>)
# defines quorvale::build_settings() (src/lib/build_settings.hpp) and the built-in web pages.

find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(_qv_cxx_literal out text)
  # A raw string literal cannot hold its own closing delimiter; documents never do.
  string(FIND "${text}" ")qv_doc\"" bad)
  if(NOT bad EQUAL -1)
    message(FATAL_ERROR "document contains the raw-string delimiter")
  endif()
  set(${out} "R\"qv_doc(${text})qv_doc\"" PARENT_SCOPE)
endfunction()

function(quorvale_add_settings target)
  cmake_parse_arguments(ARG "" "APP_CONFIG;PRESENCE_CONFIG;UPDATE_ENDPOINT;UPDATE_PUBKEY" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${ARG_APP_CONFIG}" "${ARG_PRESENCE_CONFIG}")
  file(READ "${ARG_APP_CONFIG}" app_text)
  file(READ "${ARG_PRESENCE_CONFIG}" presence_text)

  # The access rules' game patterns and the launcher's built-in target come from the same
  # document the program parses, so the game hosts are written down exactly once. A broken
  # document (a test of the start-up failure) simply yields no patterns.
  set(patterns "")
  set(n_patterns 0)
  string(JSON n_hosts ERROR_VARIABLE err LENGTH "${app_text}" hosts)
  if(NOT err AND n_hosts GREATER 0)
    math(EXPR last "${n_hosts} - 1")
    foreach(i RANGE ${last})
      string(JSON host ERROR_VARIABLE err GET "${app_text}" hosts ${i})
      if(NOT err)
        string(APPEND patterns "    \"https://${host}/*\",\n")
        math(EXPR n_patterns "${n_patterns} + 1")
      endif()
    endforeach()
  endif()
  string(JSON start ERROR_VARIABLE err GET "${app_text}" start)
  if(err)
    set(start "")
  endif()
  set(game_origin "")
  if(start MATCHES "^(https://[^/?#]+)")
    set(game_origin "${CMAKE_MATCH_1}")
  endif()
  # What the built-in pages may probe: the game site (the launcher), and every address that loads
  # in the window, whose server the trouble page probes after a failed load before it goes back.
  set(connect_sources "${game_origin}")
  if(n_hosts GREATER 0)
    foreach(i RANGE ${last})
      string(JSON host ERROR_VARIABLE host_err GET "${app_text}" hosts ${i})
      if(NOT host_err AND NOT "https://${host}" STREQUAL game_origin)
        string(APPEND connect_sources " https://${host}")
      endif()
    endforeach()
  endif()
  string(JSON n_auth ERROR_VARIABLE auth_err LENGTH "${app_text}" authInWindow)
  if(n_auth GREATER 0)
    math(EXPR last_auth "${n_auth} - 1")
    foreach(i RANGE ${last_auth})
      string(JSON auth ERROR_VARIABLE host_err GET "${app_text}" authInWindow ${i})
      if(NOT host_err)
        string(APPEND connect_sources " https://${auth} https://*.${auth}")
      endif()
    endforeach()
  endif()

  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(MAKE_DIRECTORY "${gen}/web")
  set(QUORVALE_START "${start}")
  configure_file("${PROJECT_SOURCE_DIR}/web/launcher.js" "${gen}/web/launcher.js" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/web/index.html" "${gen}/web/index.html" COPYONLY)
  configure_file("${PROJECT_SOURCE_DIR}/web/icon.png" "${gen}/web/icon.png" COPYONLY)
  configure_file("${PROJECT_SOURCE_DIR}/web/recovery.html" "${gen}/web/recovery.html" COPYONLY)
  configure_file("${PROJECT_SOURCE_DIR}/web/recovery.js" "${gen}/web/recovery.js" COPYONLY)
  file(WRITE "${gen}/web.gresource.xml.in" [=[<?xml version="1.0" encoding="UTF-8"?>
<gresources>
  <gresource prefix="/com/quorvale/desktop/web">
    <file compressed="true">index.html</file>
    <file compressed="true">launcher.js</file>
    <file compressed="true">icon.png</file>
    <file compressed="true">recovery.html</file>
    <file compressed="true">recovery.js</file>
  </gresource>
</gresources>
]=])
  configure_file("${gen}/web.gresource.xml.in" "${gen}/web/web.gresource.xml" COPYONLY)
  add_custom_command(
    OUTPUT "${gen}/web_resource.c"
    COMMAND "${GLIB_COMPILE_RESOURCES}" --generate-source --c-name qv_web
            --target "${gen}/web_resource.c" --sourcedir "${gen}/web" "${gen}/web/web.gresource.xml"
    DEPENDS "${gen}/web/web.gresource.xml" "${gen}/web/index.html" "${gen}/web/launcher.js" "${gen}/web/icon.png"
            "${gen}/web/recovery.html" "${gen}/web/recovery.js"
    VERBATIM)

  _qv_cxx_literal(app_lit "${app_text}")
  _qv_cxx_literal(presence_lit "${presence_text}")
  # The built-in pages load their own script and icon and one style element (let through by a
  # nonce per response, src/lib/page_policy.hpp), probe the addresses above, and nothing else: no
  # fonts, frames, media or workers, no <base>, no form. frame-ancestors: they are only ever the
  # window's top document, never a frame inside a page that could dress itself in them.
  set(csp "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src ${connect_sources}; base-uri 'none'; form-action 'none'; frame-ancestors 'none'")
  file(WRITE "${gen}/build_settings.cpp.in" "// Generated by cmake/QuorvaleSettings.cmake; do not edit.
#include \"lib/build_settings.hpp\"

#include <array>

extern \"C\" void* qv_web_get_resource(void);

namespace quorvale {
namespace {
constexpr std::array<std::string_view, ${n_patterns}> kGamePatterns{{
${patterns}}};
void* web_resource() { return qv_web_get_resource(); }
}  // namespace

const BuildSettings& build_settings() {
  static const BuildSettings settings{
      .name = \"Quorvale\",
      .version = \"${PROJECT_VERSION}\",
      .identifier = \"${QUORVALE_APP_ID}\",
      .app_config_text = ${app_lit},
      .presence_config_text = ${presence_lit},
      .update_endpoint = \"${ARG_UPDATE_ENDPOINT}\",
      .update_pubkey = \"${ARG_UPDATE_PUBKEY}\",
      .content_security_policy = \"${csp}\",
      .game_patterns = kGamePatterns,
      .web_resource = &web_resource,
  };
  return settings;
}
}  // namespace quorvale
")
  configure_file("${gen}/build_settings.cpp.in" "${gen}/build_settings.cpp" COPYONLY)

  pkg_check_modules(QV_GIO REQUIRED IMPORTED_TARGET gio-2.0)
  add_library(${target} STATIC "${gen}/build_settings.cpp" "${gen}/web_resource.c")
  target_link_libraries(${target} PUBLIC qv_options qv_lib_core PRIVATE PkgConfig::QV_GIO)
endfunction()

# quorvale_embed_text(<target> <header name> <constant> <file> [<constant> <file>...])
# Compiles files of web/ into <target>: the generated header <header name>, which only that
# target's sources include, declares each file's text as quorvale::embedded::<constant>. It is
# written again at build time whenever a file changes.
function(quorvale_embed_text target header)
  set(names "")
  set(files "")
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest name file)
    list(APPEND names "${name}")
    list(APPEND files "${file}")
  endwhile()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(out "${dir}/${header}")
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DOUT=${out}" "-DNAMES=${names}" "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
