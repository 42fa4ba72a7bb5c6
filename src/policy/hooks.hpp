#pragma once
// What the web view's two hooks do with a decision, so that the glue only translates the answer
// into WebKit calls. Both hooks share one ExternalOpenGate and one UnpromptedOpenLimit.

#include <string_view>

#include "lib/config.hpp"
#include "policy/nav_policy.hpp"
#include "policy/open_gate.hpp"

namespace quorvale::policy {

// The document a navigation is for, where WebKit tells it.
enum class Frame {
  Top,      // the window's own document, or a new window's
  Sub,      // a frame inside a page
  Unknown,  // WebKit does not say
};

// Who started a navigation or a request for a new window, as WebKit reports it.
struct Initiator {
  bool by_player = false;      // a click or key of the player (WebKit's user gesture)
  bool from_launcher = false;  // the window shows the launcher's origin, our own page
  Frame frame = Frame::Unknown;
};

// Navigation inside the window.
enum class NavigationVerdict {
  Use,            // let the navigation go ahead
  IgnoreAndOpen,  // drop it, then open the URL outside if the brakes allow
  Ignore,         // drop it; nothing else happens
};

// A request for a new window. No window is ever created, whatever the verdict.
enum class NewWindowVerdict {
  NavigateMain,  // navigate the "main" window's web view to the URL (a failure is ignored)
  Open,          // open the URL outside if the brakes allow
  Nothing,
};

// The launcher's origin is only ever the window's top document: in a frame, a page could dress
// itself in it.
NavigationVerdict navigation_verdict(NavDecision decision, Frame frame);
NewWindowVerdict new_window_verdict(NavDecision decision);

// Whether an outside URL that the policy keeps out of the window may open a browser tab now.
// Only the player or our launcher page may ask for one at any time (the 800 ms gate aside). A top
// document that asks by itself gets one tab per 5 s; a frame, or a document WebKit does not name,
// gets none. The gate stands in front, so a refused repeat spends nothing of the 5 s budget.
bool may_open_outside(const Initiator& who, std::string_view url, ExternalOpenGate& gate,
                      UnpromptedOpenLimit& limit);

// The whole of each hook's decision for one URL, the brakes already consulted.
struct NavigationStep {
  bool use = false;            // answer "use"; otherwise "ignore"
  bool open_external = false;  // after ignoring, hand url.text to the opener
};

struct NewWindowStep {
  bool navigate_main = false;  // load url.text in the main window's web view
  bool open_external = false;  // hand url.text to the opener
};

NavigationStep navigation_step(const AppCfg& cfg, const ParsedUrl& url, const Initiator& who,
                               ExternalOpenGate& gate, UnpromptedOpenLimit& limit);
NewWindowStep new_window_step(const AppCfg& cfg, const ParsedUrl& url, const Initiator& who,
                              ExternalOpenGate& gate, UnpromptedOpenLimit& limit);

// For a document's response, where WebKit does name the frame: true when it must not be shown
// because it is the launcher's origin inside a frame.
bool refuse_response(const AppCfg& cfg, const ParsedUrl& url, Frame frame);

}  // namespace quorvale::policy
