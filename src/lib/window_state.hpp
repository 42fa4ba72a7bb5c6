#pragma once
// The remembered window: where it was, how large, in which mode, the full-screen preference and
// the interface language. Geometry is in logical pixels throughout.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace quorvale {

struct WinState {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
  bool maximized = false;
  bool fullscreen = false;
  bool startFull = true;
  std::string lang;
  bool operator==(const WinState&) const = default;
};

// The position is empty where the window system cannot tell where the window is (Wayland):
// there the remembered position stays as it was restored.
struct NormalGeometry {
  std::optional<double> x, y;
  double width = 0, height = 0;
  bool operator==(const NormalGeometry&) const = default;
};

// A monitor's rectangle, already in logical pixels.
struct MonitorRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Reads window.json's text; an error when any member is duplicated or of the wrong type, or
// when text follows the object. Absent members keep WinState's defaults; `lang` is returned as
// written (normalisation is the loader's).
Result<WinState> parse_window_state(std::string_view text);

// Compact JSON with the eight keys in declaration order; empty or non-finite numbers as null,
// whole numbers with ".0".
std::string serialize_window_state(const WinState& s);

bool position_on_screen(double x, double y, const std::vector<MonitorRect>& monitors);

// window.json is a few hundred bytes; anything much larger is not ours.
inline constexpr std::size_t kWindowStateFileLimit = 64 * 1024;

// The start-up reading of the file (a regular file of at most kWindowStateFileLimit bytes,
// never a FIFO or device, which would hang or flood start-up): unreadable or unusable gives the defaults
// (with an empty `lang`); otherwise the language is normalised, sizes raised to the minimums, and a position
// off every monitor dropped.
WinState sanitize_window_state(const std::optional<WinState>& file, double minWidth, double minHeight,
                               const std::vector<MonitorRect>& monitors);
WinState load_window_state(const std::filesystem::path& path, double minWidth, double minHeight,
                           const std::vector<MonitorRect>& monitors);

}  // namespace quorvale
