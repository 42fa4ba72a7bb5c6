/*
 * Shows a GTK message dialog on the main thread and reports which button closed it.
 * show_message_dialog queues show_now through run_on_main. show_now builds the widget and gives a
 * heap Pending to the "response" handler; that handler's destroy notify runs when the widget goes.
 * Pending::answer lets only the first of on_response and on_destroyed reach on_answer.
 */
#include "shell/dialogs.hpp"

#include "lib/c_boundary.hpp"
#include "shell/main_thread.hpp"

namespace quorvale::shell {
namespace {

// Our own response ids for two-button dialogs; GTK's predefined ids are negative, so they cannot
// clash.
enum Response { kFirst = 1, kSecond = 2 };

// Lives as long as the dialog widget; answers once, whether by a button or by destruction.
struct Pending {
  MessageDialog dialog;
  std::function<void(DialogAnswer)> on_answer;
  bool answered = false;

  void answer(DialogAnswer a) {
    if (answered) return;
    answered = true;
    if (on_answer) on_answer(std::move(a));
  }
};

void on_response(GtkDialog* widget, gint response, gpointer data) {
  at_c_boundary("a dialog's response", [&] {
    auto* p = static_cast<Pending*>(data);
    DialogAnswer a;
    // Maps the id back to the button's label; any other response, such as closing the window
    // (GTK_RESPONSE_DELETE_EVENT), leaves the answer empty.
    if (p->dialog.buttons && response == kFirst) a = p->dialog.buttons->first;
    if (p->dialog.buttons && response == kSecond) a = p->dialog.buttons->second;
    // A one-button dialog answers with the fixed text "OK", not a label.
    if (!p->dialog.buttons && response == GTK_RESPONSE_OK) a = std::string("OK");
    p->answer(std::move(a));
  });
  gtk_widget_destroy(GTK_WIDGET(widget));
}

// Runs when the handler is disconnected as the widget is destroyed, which is after any response,
// so answering here does nothing unless the dialog went without one.
void on_destroyed(gpointer data, GClosure*) {
  auto* p = static_cast<Pending*>(data);
  at_c_boundary("a dialog's destruction", [&] { p->answer(std::nullopt); });  // before any answer
  delete p;
}

void show_now(MessageDialog dialog, const std::function<GtkWindow*()>& parent,
              std::function<void(DialogAnswer)> on_answer) {
  auto* pending = new Pending{std::move(dialog), std::move(on_answer)};
  const MessageDialog& d = pending->dialog;
  GtkWindow* owner = parent ? parent() : nullptr;
  GtkWidget* widget =
      gtk_message_dialog_new(owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             d.kind == DialogKind::Warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
                             d.buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", d.title.c_str());
  // Answered at once with no label, so the caller still hears back.
  if (!widget) {
    pending->answer(std::nullopt);
    delete pending;
    return;
  }
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", d.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), d.title.c_str());
  if (d.buttons) {
    gtk_dialog_add_button(GTK_DIALOG(widget), d.buttons->first.c_str(), kFirst);
    gtk_dialog_add_button(GTK_DIALOG(widget), d.buttons->second.c_str(), kSecond);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), kFirst);
  } else {
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  }
  // A dialog without a parent is centred on the screen.
  if (!owner) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
  g_signal_connect_data(widget, "response", G_CALLBACK(on_response), pending, &on_destroyed,
                        GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace

void show_message_dialog(MessageDialog dialog, std::function<GtkWindow*()> parent,
                         std::function<void(DialogAnswer)> on_answer) {
  run_on_main(
      [dialog = std::move(dialog), parent = std::move(parent), on_answer = std::move(on_answer)]() mutable {
        // Nothing may unwind into GTK; after a failure the caller's answer is never given.
        at_c_boundary("showing a dialog", [&] { show_now(std::move(dialog), parent, std::move(on_answer)); });
      });
}

}  // namespace quorvale::shell
