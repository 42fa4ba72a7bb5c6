#include "shell/display.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace quorvale::shell {

std::vector<MonitorRect> monitors() {
  std::vector<MonitorRect> out;
  GdkDisplay* display = gdk_display_get_default();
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

}  // namespace quorvale::shell
