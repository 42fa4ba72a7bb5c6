#pragma once
// The navigation policy attached to the main window's web view: every navigation action (main
// frame and sub-frames) and every request for a new window passes through it before anything
// loads, and every document's response before it is shown. No second window is ever created.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/config.hpp"
#include "policy/core/open_gate.hpp"

namespace quorvale::policy {

struct WebHooks {
  const AppCfg& cfg;  // outlives the web view
  std::shared_ptr<ExternalOpenGate> gate;
  std::function<void(const std::string&)> open_external;
  std::function<void(const std::string&)> navigate_main;
  // Openings that the player did not start; one for the window, like the gate.
  std::shared_ptr<UnpromptedOpenLimit> unprompted = std::make_shared<UnpromptedOpenLimit>();
};

// The hooks live as long as the web view.
void attach_web_hooks(WebKitWebView* view, WebHooks hooks);

}  // namespace quorvale::policy
