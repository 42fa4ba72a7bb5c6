/*
 * Thin GDK queries: the monitor rectangles, whether window positions mean anything, and handing
 * over a Wayland activation token. The Wayland branches exist only when GDK was built with that
 * backend.
 */
#include "shell/display.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace quorvale::shell {

std::vector<MonitorRect> monitors() {
  std::vector<MonitorRect> out;
  GdkDisplay* display = gdk_display_get_default();
  // With no default display, as before a display is opened, the list is empty.
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    out.push_back({double(r.x), double(r.y), double(r.width), double(r.height)});
  }
  return out;
}

bool reports_positions(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
  (void)display;
  return true;
}

void hand_activation_token(GdkDisplay* display, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
  (void)display;
  (void)token;
}

}  // namespace quorvale::shell
