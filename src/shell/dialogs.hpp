#pragma once
// Message dialogs: a title, a message and one or two buttons, answered through a callback. On
// GTK the title is both the window title and the dialog's bold first line, with the message
// below it; the dialog is modal. Callable from any thread: the dialog is built and run on the
// main thread.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lib/dialog.hpp"

namespace quorvale::shell {

// The label of the pressed button, or none when the dialog was closed without one.
using DialogAnswer = std::optional<std::string>;

// `parent` is asked on the main thread for the window to attach the dialog to (may return
// null, or be empty). `on_answer` runs on the main thread exactly once, unless the main loop
// ends before the dialog was answered.
void show_message_dialog(MessageDialog dialog, std::function<GtkWindow*()> parent,
                         std::function<void(DialogAnswer)> on_answer);

}  // namespace quorvale::shell
