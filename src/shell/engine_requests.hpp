#pragma once
// What else pages ask of the engine that a player would meet as a browser's dialog: the file
// chooser of a file field, an HTTP sign-in, printing. Shown with the caller's texts, modal over
// the window, or refused.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvale::shell {

struct FileChooserLabels {
  std::string title_one;   // a field that takes one file
  std::string title_many;  // a field that takes several
  std::string choose;      // with a mnemonic, like cancel
  std::string cancel;
};

// The desktop's own chooser (GtkFileChooserNative), limited to the types the field accepts.
// `labels` is asked on the main thread for each chooser. Lives as long as the view.
void attach_file_chooser(WebKitWebView* view, std::function<FileChooserLabels()> labels);

// A server (or a proxy) asking for a user name and password, as the engine reports it.
struct SignInRequest {
  std::string host;
  int port = 0;
  bool proxy = false;
};

struct SignInLabels {
  std::string title;
  std::string message;
  std::string user;
  std::string password;
  std::string sign_in;  // with a mnemonic, like cancel
  std::string cancel;
};

// For a user name and password that a server asks for: the caller's texts for a dialog that
// asks the player, or none to refuse the request (the page then gets the server's refusal).
// The credentials are kept for the session only. Requests of other kinds (client certificates)
// stay with the engine. Lives as long as the view.
void attach_sign_in(WebKitWebView* view,
                    std::function<std::optional<SignInLabels>(const SignInRequest&)> ask);

// A page's print() does nothing: there is no printing from the window.
void refuse_printing(WebKitWebView* view);

}  // namespace quorvale::shell
