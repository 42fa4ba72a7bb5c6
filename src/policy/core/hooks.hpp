#pragma once
// What the web view's hooks decide, so that the glue only translates the answer into WebKit
// calls. The navigation and new-window hooks share one ExternalOpenGate and one
// UnpromptedOpenLimit.

#include <string_view>

#include "lib/config.hpp"
#include "policy/core/nav_policy.hpp"
#include "policy/core/open_gate.hpp"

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

// Whether an outside URL that the policy keeps out of the window may open a browser tab now.
// Only the player or our launcher page may ask for one at any time (the 800 ms gate aside). A top
// document that asks by itself gets one tab per 5 s; a frame, or a document WebKit does not name,
// gets none. The gate stands in front, so a refused repeat spends nothing of the 5 s budget.
bool may_open_outside(const Initiator& who, std::string_view url, ExternalOpenGate& gate,
                      UnpromptedOpenLimit& limit);

// What the window does with one navigation, or one request for a new window (no window is ever
// created): the whole decision, the brakes already consulted. The glue acts on it in one place.
enum class Step {
  Load,         // a navigation goes ahead
  LoadInMain,   // a new window's page replaces the main window's, which screens that load again
  OpenOutside,  // dropped here; the URL's text goes to the desktop's browser
  Drop,         // dropped; nothing else happens
};

enum class Request { Navigation, NewWindow };

// The launcher's origin is only ever the window's top document (in a frame, a page could dress
// itself in it), and no page opens it in a new window.
Step decide(const AppCfg& cfg, const ParsedUrl& url, Request request, const Initiator& who,
            ExternalOpenGate& gate, UnpromptedOpenLimit& limit);

// For a document's response, where WebKit does name the frame: true when it must not be shown
// because it is the launcher's origin inside a frame.
bool refuse_response(const AppCfg& cfg, const ParsedUrl& url, Frame frame);

}  // namespace quorvale::policy
