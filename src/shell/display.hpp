#pragma once
// What the window system tells about the screen, the same way on X11 and Wayland.

#include <gdk/gdk.h>

#include <vector>

#include "lib/window_state.hpp"

namespace quorvale::shell {

// The monitors as rectangles in logical pixels: GDK 3 reports application pixels, under X11
// with GDK_SCALE and under Wayland alike.
std::vector<MonitorRect> monitors();

// False on Wayland, where a client neither learns nor chooses where its window is: GTK then
// answers position questions with a guess and ignores moves.
bool reports_positions(GdkDisplay* display);

}  // namespace quorvale::shell
