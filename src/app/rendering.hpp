#pragma once
// How the window's web view draws (app/core/rendering.hpp): the start-up choice and the fall
// back to plain drawing.

#include "app/core/rendering.hpp"
#include "shell/main_window.hpp"

namespace quorvale {

// Chosen once, before GTK and WebKit start: WebKit reads its renderer switch when the first web
// view is made, and setenv is only safe while this is the one thread.
Rendering choose_rendering_at_start();

// Plain drawing for the rest of the run, once the web process has kept ending early.
void render_safely_from_now(Rendering& rendering, shell::MainWindow& window);

}  // namespace quorvale
