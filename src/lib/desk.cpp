#include "lib/desk.hpp"

#include <system_error>

#include "lib/local_file.hpp"

namespace quorvale {

void record_normal_geometry(Desk& desk, const WindowQueries& window) {
  if (window.is_fullscreen().value_or(false) || window.is_maximized().value_or(false) ||
      window.is_minimized().value_or(false)) {
    return;
  }
  auto g = window.geometry();
  if (!g) return;
  desk.normalGeometry.set(*g);
}

void save_window_state(Desk& desk, const WindowQueries& window) {
  // Saves come from the main thread alone, which owns Desk, so two never race to write the file.
  const bool fullscreen = window.is_fullscreen().value_or(false);
  const bool maximized = window.is_maximized().value_or(false);
  const auto& geometry = *desk.normalGeometry;
  WinState& state = *desk.state;
  state.fullscreen = fullscreen;
  state.maximized = maximized;
  if (geometry) {
    // A window system that cannot report positions would otherwise leave a made-up one,
    // and the next start on X11 would open the window there.
    if (geometry->x && geometry->y) {
      state.x = geometry->x;
      state.y = geometry->y;
    }
    state.width = geometry->width;
    state.height = geometry->height;
  }
  std::error_code ec;
  std::filesystem::create_directories(desk.statePath.parent_path(), ec);
  (void)replace_file_contents(desk.statePath, serialize_window_state(state));
}

}  // namespace quorvale
