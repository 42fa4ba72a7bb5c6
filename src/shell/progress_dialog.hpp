#pragma once
// One small modal window with a line of text and a progress bar, for work that the player
// waits for (an update's download and installation). Callable from any thread: the window is
// built and changed on the main thread, in the order of the calls.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvale::shell {

struct ProgressView {
  std::string title;
  std::string text;
  std::optional<double> fraction;  // 0..1; none: the bar pulses (the amount is not known)
};

// Shows the progress window, or updates it when it is already shown. `parent` is asked on the
// main thread for the window to attach it to (may return null, or be empty).
void show_progress(ProgressView view, std::function<GtkWindow*()> parent);

// Removes the progress window, if any.
void hide_progress();

}  // namespace quorvale::shell
