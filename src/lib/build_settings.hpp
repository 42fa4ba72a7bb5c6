#pragma once
// Values fixed when the executable is built. Each executable links one generated definition
// of build_settings() (cmake/QuorvaleSettings.cmake); everything else receives these values
// as arguments, so the shipped and the test program share all other code.

#include <span>
#include <string_view>

namespace quorvale {

struct BuildSettings {
  std::string_view name;                     // "Quorvale": what the window shell reports as the application
  std::string_view version;                  // "1.1.2"
  std::string_view identifier;               // "com.quorvale.desktop"
  std::string_view app_config_text;          // desktop/app.json, verbatim
  std::string_view presence_config_text;     // desktop/presence.json, verbatim
  std::string_view update_endpoint;          // update feed URL, may hold template markers
  std::string_view update_pubkey;            // minisign public key, base64
  std::string_view content_security_policy;  // the built-in pages' (lib/page_policy.hpp)
  std::span<const std::string_view> game_patterns;  // "https://<host>/*", one per game host
  void* (*web_resource)();                          // the built-in pages as a GResource*
};

// Defined by the generated settings library that the executable links.
const BuildSettings& build_settings();

}  // namespace quorvale
