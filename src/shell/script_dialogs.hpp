#pragma once
// The dialogs that pages open with alert, confirm and prompt, and the question before a page
// that asks for it is left: shown by us, modal over the window, with the caller's texts instead
// of the engine's (whose title is the page's address).

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace quorvale::shell {

struct ScriptDialogLabels {
  std::string title;  // every dialog's window title
  std::string ok;     // with a mnemonic, like the buttons below
  std::string cancel;
  std::string leave_question;  // shown instead of anything the page says
  std::string leave;
  std::string stay;
};

// `labels` is asked on the main thread for each dialog. Escape or closing the dialog answers
// as Cancel (or Stay) does. Lives as long as the view.
void attach_script_dialogs(WebKitWebView* view, std::function<ScriptDialogLabels()> labels);

}  // namespace quorvale::shell
