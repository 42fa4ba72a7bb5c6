#include "app/window_events.hpp"

#include <glib.h>

#include <algorithm>

#include "lib/origin.hpp"

namespace quorvale {

void on_window_event(Desk& desk, shell::MainWindow& window, shell::WindowEvent event) {
  switch (event) {
    case shell::WindowEvent::Resized:
      record_normal_geometry(desk, window);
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

bool is_game_page_for_title(const AppCfg& cfg, const std::string& uri) {
  const Origin url = classify_origin(uri);
  if (g_ascii_strcasecmp(url.scheme.c_str(), "https") != 0 || url.host.empty()) return false;
  return std::any_of(cfg.hosts.begin(), cfg.hosts.end(), [&](const std::string& h) {
    return g_ascii_strcasecmp(h.c_str(), url.host.c_str()) == 0;
  });
}

void on_page_load(Desk& desk, const AppCfg& cfg, shell::MainWindow& window, const std::string& uri) {
  if (is_game_page_for_title(cfg, uri)) window.set_title(cfg.name);
  if (!desk.menuVisible.copy()) window.set_menu_bar_visible(false);
}

}  // namespace quorvale
