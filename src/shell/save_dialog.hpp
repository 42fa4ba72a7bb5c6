#pragma once
// The desktop's own save dialog (GtkFileChooserNative: the file chooser portal where the desktop
// offers one, GTK's dialog otherwise).

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvale::shell {

struct SaveDialogLabels {
  std::string title;
  std::string save;    // with a mnemonic
  std::string cancel;  // with a mnemonic
};

// Opens in the player's Downloads folder (when there is one) with `name` filled in, modal over
// `parent` (may be null), and asks before replacing a file. `answer` runs once on the main
// thread: the chosen path, or none when cancelled or closed. Main thread only.
void ask_where_to_save(GtkWindow* parent, const std::string& name, const SaveDialogLabels& labels,
                       std::function<void(std::optional<std::string>)> answer);

}  // namespace quorvale::shell
