/*
 * Turns the built-in configuration JSON into AppCfg through a strict parser and a field reader,
 * and reads the background colour. Every field is requested first, and the reader's error is
 * checked once afterwards.
 */
#include "lib/config.hpp"

#include <charconv>

#include "lib/json_strict.hpp"

namespace quorvale {

Result<AppCfg> parse_app_config(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc) return Error{"desktop/app.json: " + doc.error().message};

  json::ObjectReader top(*doc, "");
  AppCfg cfg;
  auto name = top.string("name");
  auto start = top.string("start");
  auto token = top.string("uaToken");
  auto hosts = top.string_array("hosts");
  auto auth = top.string_array("authInWindow");
  auto win = top.object("window");
  if (win) {
    auto width = win->number("width");
    auto height = win->number("height");
    auto min_width = win->number("minWidth");
    auto min_height = win->number("minHeight");
    auto background = win->string("background");
    // The window's fields report through top's error, so a missing one is caught here and its
    // empty optional is never dereferenced.
    if (!top.error()) {
      cfg.window = WinCfg{*width, *height, *min_width, *min_height, *background};
    }
  }
  if (top.error()) return Error{"desktop/app.json: " + *top.error()};
  cfg.name = *name;
  cfg.start = *start;
  cfg.uaToken = *token;
  cfg.hosts = *hosts;
  cfg.authInWindow = *auth;
  return cfg;
}

namespace {

// Two characters read as an unsigned hexadecimal number, with the one leading '+' that an
// ordinary unsigned parse tolerates; anything unreadable is 0.
std::uint8_t channel(std::string_view rest, std::size_t pos) {
  // Too few characters give 0; for example "ff00" yields red 255, green 0 and blue 0.
  if (rest.size() < pos + 2) return 0;
  std::string_view two = rest.substr(pos, 2);
  if (two.front() == '+') two.remove_prefix(1);
  // "+f" reads as f, while "++", "+-" and a lone "+" give 0.
  if (two.empty() || two.front() == '+' || two.front() == '-') return 0;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(two.data(), two.data() + two.size(), value, 16);
  // Both remaining characters must be hex digits, so "1g" gives 0 rather than 1.
  if (ec != std::errc() || end != two.data() + two.size()) return 0;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Rgba parse_background(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // "##1a2b3c" gives red 26, green 43 and blue 60, with alpha 255.
  return Rgba{channel(text, 0), channel(text, 2), channel(text, 4), 255};
}

}  // namespace quorvale
