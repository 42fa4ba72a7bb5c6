/*
 * Keeps the saved state and the page in step with the window. Moves and resizes record the normal
 * geometry, a close request saves the window state, and each page load sets the game title and
 * keeps a hidden menu bar hidden.
 */
#include "app/window_events.hpp"

#include "lib/origin.hpp"

namespace quorvale {

void on_window_event(Desk& desk, shell::MainWindow& window, shell::WindowEvent event) {
  switch (event) {
    case shell::WindowEvent::Resized:
      record_normal_geometry(desk, window);
      // An unknown minimised state counts as restored.
      window.evaluate_script(window.is_minimized().value_or(false) ? kMinimizedScript : kRestoredScript);
      break;
    case shell::WindowEvent::Moved:
      record_normal_geometry(desk, window);
      break;
    case shell::WindowEvent::CloseRequested:
      save_window_state(desk, window);
      break;
    case shell::WindowEvent::Destroyed:
      break;
  }
}

void on_page_load(Desk& desk, const AppCfg& cfg, shell::MainWindow& window, const std::string& uri) {
  if (is_game_page(cfg.hosts, classify_origin(uri))) window.set_title(cfg.name);
  if (!desk.menuVisible.copy()) window.set_menu_bar_visible(false);
}

}  // namespace quorvale
