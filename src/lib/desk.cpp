#include "lib/desk.hpp"

#include <system_error>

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
  auto state = desk.state.lock();
  state->fullscreen = window.is_fullscreen().value_or(false);
  state->maximized = window.is_maximized().value_or(false);
  if (auto g = desk.normalGeometry.copy()) {
    state->x = g->x;
    state->y = g->y;
    state->width = g->width;
    state->height = g->height;
  }
  std::error_code ec;
  std::filesystem::create_directories(desk.statePath.parent_path(), ec);
  (void)replace_file_contents(desk.statePath, serialize_window_state(*state));
}

}  // namespace quorvale
