#pragma once
// What the web view's two hooks do with a decision, so that the glue only translates the answer
// into WebKit calls. Both hooks share one ExternalOpenGate.

#include "lib/config.hpp"
#include "policy/nav_policy.hpp"
#include "policy/open_gate.hpp"

namespace quorvale::policy {

// Navigation inside the window (main frame and sub-frames alike).
enum class NavigationVerdict {
  Use,            // let the navigation go ahead
  IgnoreAndOpen,  // drop it, then open the URL outside if the gate allows
  Ignore,         // drop it; nothing else happens
};

// A request for a new window. No window is ever created, whatever the verdict.
enum class NewWindowVerdict {
  NavigateMain,  // navigate the "main" window's web view to the URL (a failure is ignored)
  Open,          // open the URL outside if the gate allows
  Nothing,
};

NavigationVerdict navigation_verdict(NavDecision decision);
NewWindowVerdict new_window_verdict(NavDecision decision);

// The whole of each hook's decision for one URL, the gate already consulted.
struct NavigationStep {
  bool use = false;            // answer "use"; otherwise "ignore"
  bool open_external = false;  // after ignoring, hand url.text to the opener
};

struct NewWindowStep {
  bool navigate_main = false;  // load url.text in the main window's web view
  bool open_external = false;  // hand url.text to the opener
};

NavigationStep navigation_step(const AppCfg& cfg, const ParsedUrl& url, ExternalOpenGate& gate);
NewWindowStep new_window_step(const AppCfg& cfg, const ParsedUrl& url, ExternalOpenGate& gate);

}  // namespace quorvale::policy
