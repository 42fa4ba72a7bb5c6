#pragma once
// Downloads of the main window's web view: the first one that an action of the player started
// goes through a save dialog; every other is cancelled before anything is written.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "policy/core/navigation_journal.hpp"
#include "policy/core/navigation_step.hpp"

namespace quorvale::policy {

// Asks the player where to save `offered_name`; `answer` gets the chosen path, or none when the
// player cancelled. It may answer later, from the main loop.
using AskSaveLocation = std::function<void(const std::string& offered_name,
                                           std::function<void(std::optional<std::string>)> answer)>;

// `view` is the context's one web view; the hooks live as long as it does. `brakes` and
// `navigations` are the navigation hooks' (web_hooks.hpp): a download asks the journal which action
// of the player started it, and its save dialog spends that action.
void attach_download_hooks(WebKitWebContext* context, WebKitWebView* view, AskSaveLocation ask,
                           std::shared_ptr<Brakes> brakes, std::shared_ptr<NavigationJournal> navigations);

}  // namespace quorvale::policy
