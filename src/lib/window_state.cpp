/*
 * Restores and saves the remembered window. load_window_state reads the file with a size cap,
 * parse_window_state turns the text into a WinState, and sanitize_window_state fits it to the
 * minimum sizes and the given monitors. Any read or parse failure reaches sanitize as an empty
 * optional and gives the defaults. serialize_window_state writes the same keys back.
 */
#include "lib/window_state.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "lib/json_strict.hpp"
#include "lib/language.hpp"
#include "lib/local_file.hpp"

namespace quorvale {

Result<WinState> parse_window_state(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc) return doc.error();
  json::ObjectReader r(*doc, "");
  WinState s;
  auto x = r.nullable_number("x", false);
  auto y = r.nullable_number("y", false);
  auto width = r.nullable_number("width", false);
  auto height = r.nullable_number("height", false);
  auto maximized = r.boolean("maximized", false);
  auto fullscreen = r.boolean("fullscreen", false);
  auto start_full = r.boolean("startFull", false);
  auto lang = r.string("lang", false);
  // Every member is read before this one check, so any reader error fails the whole parse and
  // nothing partial is returned.
  if (r.error()) return Error{*r.error()};
  s.x = x.value_or(std::nullopt);
  s.y = y.value_or(std::nullopt);
  s.width = width.value_or(std::nullopt);
  s.height = height.value_or(std::nullopt);
  s.maximized = maximized.value_or(false);
  s.fullscreen = fullscreen.value_or(false);
  // An absent startFull means true, as in WinState.
  s.startFull = start_full.value_or(true);
  s.lang = lang.value_or("");
  return s;
}

std::string serialize_window_state(const WinState& s) {
  auto number = [](const std::optional<double>& v) -> nlohmann::ordered_json {
    if (v && std::isfinite(*v)) return *v;
    return nullptr;
  };
  nlohmann::ordered_json j;
  j["x"] = number(s.x);
  j["y"] = number(s.y);
  j["width"] = number(s.width);
  j["height"] = number(s.height);
  j["maximized"] = s.maximized;
  j["fullscreen"] = s.fullscreen;
  j["startFull"] = s.startFull;
  j["lang"] = s.lang;
  return j.dump();
}

bool position_on_screen(double x, double y, const std::vector<MonitorRect>& monitors) {
  for (const auto& m : monitors) {
    // Example: a monitor at 0,0 of 1920x1080 accepts x above -80 and below 1840, and y from -10 up
    // to 1040; with no monitors, no position passes.
    if (m.x < x + 80 && x < m.x + m.width - 80 && y >= m.y - 10 && y < m.y + m.height - 40) return true;
  }
  return false;
}

WinState sanitize_window_state(const std::optional<WinState>& file, double minWidth, double minHeight,
                               const std::vector<MonitorRect>& monitors) {
  if (!file) return WinState{};
  WinState s;
  s.startFull = file->startFull;
  s.lang = std::string(language_code(interface_language(file->lang)));
  auto finite = [](const std::optional<double>& v) { return v && std::isfinite(*v); };
  // Geometry, maximized and fullscreen are kept only when both sizes are finite; a width of 300
  // with minWidth 800 becomes 800.
  if (finite(file->width) && finite(file->height)) {
    s.width = std::max(*file->width, minWidth);
    s.height = std::max(*file->height, minHeight);
    if (finite(file->x)) s.x = file->x;
    if (finite(file->y)) s.y = file->y;
    s.maximized = file->maximized;
    s.fullscreen = file->fullscreen;
  }
  // x and y are kept or dropped together, also when only one of them was finite.
  if (!(s.x && s.y && position_on_screen(*s.x, *s.y, monitors))) {
    s.x.reset();
    s.y.reset();
  }
  return s;
}

WinState load_window_state(const std::filesystem::path& path, double minWidth, double minHeight,
                           const std::vector<MonitorRect>& monitors) {
  std::optional<WinState> file;
  if (auto text = read_small_regular_file(path, kWindowStateFileLimit)) {
    if (auto parsed = parse_window_state(*text)) file = std::move(parsed).value();
  }
  return sanitize_window_state(file, minWidth, minHeight, monitors);
}

}  // namespace quorvale
