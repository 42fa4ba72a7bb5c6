#pragma once
// What the window system tells about the screen, the same way on X11 and Wayland.

#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "lib/window_state.hpp"

namespace quorvale::shell {

// The monitors as rectangles in logical pixels: GDK 3 reports application pixels, under X11
// with GDK_SCALE and under Wayland alike.
std::vector<MonitorRect> monitors();

// False on Wayland, where a client neither learns nor chooses where its window is: GTK then
// answers position questions with a guess and ignores moves.
bool reports_positions(GdkDisplay* display);

// On Wayland, the token that the next present request carries (xdg-activation); GTK 3 takes
// a window's startup id on X11 only. Nothing elsewhere.
void hand_activation_token(GdkDisplay* display, const std::string& token);

}  // namespace quorvale::shell
