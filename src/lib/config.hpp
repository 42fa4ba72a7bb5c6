#pragma once
// The compiled-in configuration document: everything that tailors the shell to its game.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace quorvale {

struct WinCfg {
  double width = 0;
  double height = 0;
  double minWidth = 0;
  double minHeight = 0;
  std::string background;
};

struct AppCfg {
  std::string name;
  std::string start;
  std::string uaToken;
  std::vector<std::string> hosts;
  std::vector<std::string> authInWindow;
  WinCfg window;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// Parses the document. On failure the message begins with "desktop/app.json" and carries the
// reader's description of the fault with its line and column.
Result<AppCfg> parse_app_config(std::string_view text);

// Reads `background`: leading '#' characters stripped, then two hex digits per channel; a
// channel that is missing or unreadable is 0. Alpha is always opaque.
Rgba parse_background(std::string_view text);

}  // namespace quorvale
