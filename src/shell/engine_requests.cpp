/*
 * Replaces three of the web view's own requests with the application's: choosing files, signing in
 * to a server and printing. Each attach function connects one signal and gives the handler a heap
 * copy of the caller's callback, which is deleted when the handler is disconnected
 * (connect_owned). The file chooser and the sign-in dialog answer the engine later, from their own
 * callbacks. Until then each keeps a reference to the engine's request, and drops it once
 * answered. Every handler runs its work inside at_c_boundary, whose second argument is the value
 * handed to the engine after a failure.
 */
#include "shell/engine_requests.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>
#include <vector>

#include "lib/c_boundary.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

// Null when the view is not yet inside a window, and the dialogs then have no parent.
GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

// The copy of value lives as long as the signal connection; the lambda captures nothing, so it
// converts to the destroy-notify pointer.
template <class T>
void connect_owned(WebKitWebView* view, const char* signal, GCallback callback, T value) {
  g_signal_connect_data(
      view, signal, callback, new T(std::move(value)),
      [](gpointer p, GClosure*) { delete static_cast<T*>(p); }, GConnectFlags(0));
}

// --- The file chooser ---

using ChooserLabels = std::function<FileChooserLabels()>;

void on_chosen(GtkNativeDialog* native, gint response, gpointer data) {
  // Our references to the request and to the dialog, taken back here so that they are dropped
  // whatever happens below.
  GObjectPtr<WebKitFileChooserRequest> request(static_cast<WebKitFileChooserRequest*>(data));
  const GObjectPtr<GtkNativeDialog> dialog(native);
  at_c_boundary("the file chooser's answer", [&] {
    // The request is cancelled both when the user declines and when accepting returns no files.
    GSList* chosen = response == GTK_RESPONSE_ACCEPT
                         ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog.get()))
                         : nullptr;
    if (!chosen) {
      webkit_file_chooser_request_cancel(request.get());
      return;
    }
    std::vector<const gchar*> paths;
    for (GSList* l = chosen; l; l = l->next) paths.push_back(static_cast<const gchar*>(l->data));
    // select_files expects a null-terminated array; the strings stay owned by chosen, which is
    // freed only after the call.
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request.get(), paths.data());
    g_slist_free_full(chosen, g_free);
  });
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  // After a failure the engine shows its own chooser rather than leave the field waiting.
  return at_c_boundary("the web view's run-file-chooser", FALSE, [&]() -> gboolean {
    // The labels are asked for at each request, so they follow whatever the callback returns at
    // that moment.
    const FileChooserLabels labels = (*static_cast<ChooserLabels*>(data))();
    const bool many = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
    GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
        (many ? labels.title_many : labels.title_one).c_str(), window_of(view), GTK_FILE_CHOOSER_ACTION_OPEN,
        labels.choose.c_str(), labels.cancel.c_str()));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, many);
    // Set without being added to the list of filters: the chooser shows only the files the field
    // accepts, and no list whose one entry would have no name.
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
      gtk_file_chooser_set_filter(chooser, filter);
    // Of the files already in the field, only the first is preselected.
    if (const gchar* const* before = webkit_file_chooser_request_get_selected_files(request);
        before && *before)
      gtk_file_chooser_select_filename(chooser, before[0]);
    // on_chosen adopts this extra reference, which keeps the request alive until it is answered.
    g_signal_connect(dialog.get(), "response", G_CALLBACK(on_chosen), g_object_ref(request));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog.get()));
    (void)dialog.release();  // the answer's now: on_chosen takes it back
    // TRUE tells the engine the request is handled, so it shows no chooser of its own.
    return TRUE;
  });
}

// --- Signing in to a server ---

using SignInAsk = std::function<std::optional<SignInLabels>(const SignInRequest&)>;

// Lives as long as the dialog's widget and answers the engine exactly once.
struct PendingSignIn {
  GObjectPtr<WebKitAuthenticationRequest> request;  // ours until answered
  // Both entries are owned by the dialog's widget tree and are read only from the response
  // handler, while that tree exists.
  GtkWidget* user = nullptr;
  GtkWidget* password = nullptr;

  void answer(bool accepted) {
    if (!request) return;
    // Moving the request out makes later calls return at the top, so the engine is answered once:
    // the destroy notify after a response cancels nothing.
    const GObjectPtr<WebKitAuthenticationRequest> answered = std::move(request);
    if (accepted) {
      // The credential is kept for the session only.
      const WebKitCredentialPtr credential(webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(user)),
                                                                 gtk_entry_get_text(GTK_ENTRY(password)),
                                                                 WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
      webkit_authentication_request_authenticate(answered.get(), credential.get());
    } else {
      webkit_authentication_request_cancel(answered.get());
    }
  }
};

// Certificate and server-trust requests have no password to ask for; on_authenticate returns FALSE
// for them, so the engine handles them itself.
bool asks_for_password(WebKitAuthenticationScheme scheme) {
  switch (scheme) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
      return false;
    default:
      return true;
  }
}

GtkWidget* labelled_entry(GtkGrid* grid, int row, const std::string& label, bool visible) {
  GtkWidget* name = gtk_label_new(label.c_str());
  gtk_widget_set_halign(name, GTK_ALIGN_END);
  GtkWidget* entry = gtk_entry_new();
  // Passing false hides the typed text, which the password field uses.
  gtk_entry_set_visibility(GTK_ENTRY(entry), visible);
  // Pressing Enter in either field presses the default button, sign in.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(name), entry);
  gtk_grid_attach(grid, name, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return entry;
}

void show_sign_in(WebKitWebView* view, WebKitAuthenticationRequest* request, const SignInLabels& labels) {
  GtkWidget* widget = gtk_message_dialog_new(
      window_of(view), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", labels.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), labels.title.c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  gtk_dialog_add_button(dialog, labels.cancel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(dialog, labels.sign_in.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  // The dialog takes its own reference to the request, since it outlives this signal emission.
  auto* pending = new PendingSignIn{
      GObjectPtr<WebKitAuthenticationRequest>(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)))};
  pending->user = labelled_entry(GTK_GRID(grid), 0, labels.user, true);
  pending->password = labelled_entry(GTK_GRID(grid), 1, labels.password, false);
  // A proposed user name is filled in and focus moves to the password; a proposed password is not
  // used.
  if (const WebKitCredentialPtr proposed(webkit_authentication_request_get_proposed_credential(request));
      proposed) {
    if (const gchar* user = webkit_credential_get_username(proposed.get())) {
      gtk_entry_set_text(GTK_ENTRY(pending->user), user);
      gtk_widget_grab_focus(pending->password);
    }
  }
  gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))), grid, FALSE,
                   FALSE, 0);
  gtk_widget_show_all(grid);

  g_signal_connect_data(
      widget, "response", G_CALLBACK(+[](GtkDialog* w, gint response, gpointer data) {
        at_c_boundary("the sign-in dialog's response",
                      [&] { static_cast<PendingSignIn*>(data)->answer(response == GTK_RESPONSE_OK); });
        gtk_widget_destroy(GTK_WIDGET(w));
      }),
      pending,
      [](gpointer data, GClosure*) {
        auto* p = static_cast<PendingSignIn*>(data);
        // Also runs after a response, when answer then does nothing; otherwise, as when the dialog
        // is destroyed with its parent, the request is cancelled.
        at_c_boundary("the sign-in dialog's end", [&] { p->answer(false); });
        delete p;
      },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer data) {
  // After a failure the request is refused: the engine's own dialog is a browser's.
  return at_c_boundary("the web view's authenticate", TRUE, [&]() -> gboolean {
    if (!asks_for_password(webkit_authentication_request_get_scheme(request))) return FALSE;
    const gchar* host = webkit_authentication_request_get_host(request);
    const SignInRequest asked{host ? host : "",
                              static_cast<int>(webkit_authentication_request_get_port(request)),
                              webkit_authentication_request_is_for_proxy(request) != FALSE};
    const std::optional<SignInLabels> labels = (*static_cast<SignInAsk*>(data))(asked);
    // When the caller gives no labels, the request is refused without a dialog.
    if (labels)
      show_sign_in(view, request, *labels);
    else
      webkit_authentication_request_cancel(request);
    return TRUE;
  });
}

}  // namespace

void attach_file_chooser(WebKitWebView* view, std::function<FileChooserLabels()> labels) {
  connect_owned(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), std::move(labels));
}

void attach_sign_in(WebKitWebView* view,
                    std::function<std::optional<SignInLabels>(const SignInRequest&)> ask) {
  connect_owned(view, "authenticate", G_CALLBACK(on_authenticate), std::move(ask));
}

void refuse_printing(WebKitWebView* view) {
  g_signal_connect(view, "print",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean {
                     return TRUE;  // handled: no print dialog
                   }),
                   nullptr);
}

}  // namespace quorvale::shell
