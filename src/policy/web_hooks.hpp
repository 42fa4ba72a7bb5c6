#pragma once
// The navigation policy attached to the main window's web view: every navigation action (main
// frame and sub-frames) and every request for a new window passes through it before anything
// loads, and every document's response before it is shown. No second window is ever created.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/config.hpp"
#include "policy/core/navigation_journal.hpp"
#include "policy/core/navigation_step.hpp"

namespace quorvale::policy {

struct WebHooks {
  const AppCfg& cfg;  // outlives the web view
  // One for the window; the download hooks spend the same actions of the player.
  std::shared_ptr<Brakes> brakes;
  // Every navigation and request for a new window that WebKit asks about, noted here before it is
  // decided; the download hooks and the failed load's way back ask it.
  std::shared_ptr<NavigationJournal> navigations;
  std::function<void(const std::string&)> open_external;
  std::function<void(const std::string&)> navigate_main;
  ShellOnlyPage shell_only;
};

// The hooks live as long as the web view. They also count the player's presses on it, from
// before the page sees them.
void attach_web_hooks(WebKitWebView* view, WebHooks hooks);

}  // namespace quorvale::policy
