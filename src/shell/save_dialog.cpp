/*
 * Shows GtkFileChooserNative as a save dialog and hands the chosen path to a callback.
 * ask_where_to_save sets the dialog up, shows it, and gives its own reference to the response
 * handler, together with a heap copy of the callback; on_response takes both back, so both are
 * freed once the response has been handled.
 */
#include "shell/save_dialog.hpp"

#include <memory>
#include <utility>

#include "lib/c_boundary.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

using Answer = std::function<void(std::optional<std::string>)>;

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Both taken back here, so they are freed whatever happens below: the answer, and the
  // reference to the dialog that ask_where_to_save left to it.
  std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
  const GObjectPtr<GtkNativeDialog> dialog(native);
  at_c_boundary("the save dialog's answer", [&] {
    std::optional<std::string> path;
    // Any other response, such as Cancel or a closed dialog, leaves path empty, and the answer
    // still runs with none.
    if (response == GTK_RESPONSE_ACCEPT) {
      GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog.get())));
      if (chosen) path = chosen.get();
    }
    (*answer)(std::move(path));
  });
}

}  // namespace

void ask_where_to_save(GtkWindow* parent, const std::string& name, const SaveDialogLabels& labels,
                       std::function<void(std::optional<std::string>)> answer) {
  GObjectPtr<GtkFileChooserNative> dialog(
      gtk_file_chooser_native_new(labels.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                  labels.save.c_str(), labels.cancel.c_str()));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // With no Downloads folder, or one that is not a directory, the chooser keeps its own starting
  // folder.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, downloads);
  }
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  g_signal_connect(dialog.get(), "response", G_CALLBACK(on_response), new Answer(std::move(answer)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog.get()));
  (void)dialog.release();  // the answer's now: on_response takes it back
}

}  // namespace quorvale::shell
