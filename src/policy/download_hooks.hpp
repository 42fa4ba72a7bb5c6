#pragma once
// Downloads of the main window's web view: each one that the player's click started goes through
// a save dialog; every other is cancelled before anything is written.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvale::policy {

// Asks the player where to save `offered_name`; `answer` gets the chosen path, or none when the
// player cancelled. It may answer later, from the main loop.
using AskSaveLocation = std::function<void(const std::string& offered_name,
                                           std::function<void(std::optional<std::string>)> answer)>;

// `view` is the context's one web view; the hooks live as long as it does.
void attach_download_hooks(WebKitWebContext* context, WebKitWebView* view, AskSaveLocation ask);

}  // namespace quorvale::policy
