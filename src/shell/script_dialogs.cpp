#include "shell/script_dialogs.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "lib/c_boundary.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

using Labels = std::function<ScriptDialogLabels()>;

// The page waits for its answer while the dialog is open. Lives as long as the dialog's widget
// and answers the page exactly once: by a button, or as cancelled when the widget goes without
// one (its window closed under it).
struct Pending {
  WebKitScriptDialogPtr script;  // ours until answered
  GtkWidget* entry = nullptr;    // a prompt's field

  void answer(bool accepted) {
    if (!script) return;
    const WebKitScriptDialogPtr answered = std::move(script);
    switch (webkit_script_dialog_get_dialog_type(answered.get())) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(answered.get(), accepted);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // No text set is the prompt's cancel: the page gets null.
        if (accepted && entry)
          webkit_script_dialog_prompt_set_text(answered.get(), gtk_entry_get_text(GTK_ENTRY(entry)));
        break;
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    }
    webkit_script_dialog_close(answered.get());
  }
};

void on_response(GtkDialog* widget, gint response, gpointer data) {
  at_c_boundary("a script dialog's response",
                [&] { static_cast<Pending*>(data)->answer(response == GTK_RESPONSE_OK); });
  gtk_widget_destroy(GTK_WIDGET(widget));
}

void on_gone(gpointer data, GClosure*) {
  auto* p = static_cast<Pending*>(data);
  at_c_boundary("a script dialog's end", [&] { p->answer(false); });
  delete p;
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

void show(WebKitWebView* view, WebKitScriptDialog* script, const ScriptDialogLabels& labels) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const char* message = leaving ? labels.leave_question.c_str() : webkit_script_dialog_get_message(script);
  GtkWidget* widget = gtk_message_dialog_new(
      window_of(view), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      message ? message : "");
  gtk_window_set_title(GTK_WINDOW(widget), labels.title.c_str());
  auto* pending = new Pending{WebKitScriptDialogPtr(webkit_script_dialog_ref(script))};
  GtkDialog* dialog = GTK_DIALOG(widget);
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(dialog, labels.ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  } else if (leaving) {
    // Staying is the answer that loses nothing, so it is the one Return gives.
    gtk_dialog_add_button(dialog, labels.leave.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_add_button(dialog, labels.stay.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CANCEL);
  } else {
    gtk_dialog_add_button(dialog, labels.cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(dialog, labels.ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  }
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    pending->entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(script);
    gtk_entry_set_text(GTK_ENTRY(pending->entry), text ? text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))), pending->entry,
                     FALSE, FALSE, 0);
    gtk_widget_show(pending->entry);
  }
  g_signal_connect_data(widget, "response", G_CALLBACK(on_response), pending, &on_gone, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer data) {
  // After a failure the engine shows its own dialog rather than leave the page waiting.
  return at_c_boundary("the web view's script-dialog", FALSE, [&]() -> gboolean {
    show(view, script, (*static_cast<Labels*>(data))());
    return TRUE;
  });
}

}  // namespace

void attach_script_dialogs(WebKitWebView* view, std::function<ScriptDialogLabels()> labels) {
  g_signal_connect_data(
      view, "script-dialog", G_CALLBACK(on_script_dialog), new Labels(std::move(labels)),
      [](gpointer p, GClosure*) { delete static_cast<Labels*>(p); }, GConnectFlags(0));
}

}  // namespace quorvale::shell
