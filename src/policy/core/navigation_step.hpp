#pragma once
// What the web view's hooks decide, so that the glue only translates the answer into WebKit
// calls. The navigation and new-window hooks share one Brakes.

#include <functional>
#include <string_view>

#include "lib/config.hpp"
#include "policy/core/hand_over.hpp"
#include "policy/core/nav_policy.hpp"
#include "policy/core/open_gate.hpp"
#include "policy/core/player_actions.hpp"

namespace quorvale::policy {

// The document a navigation is for, where WebKit tells it.
enum class Frame {
  Top,      // the window's own document
  Sub,      // a frame inside a page
  Unknown,  // WebKit does not say
};

// Who started a navigation or a request for a new window, as WebKit reports it.
struct Initiator {
  bool by_player = false;  // WebKit's user gesture: a trusted click or key was being handled
  Frame frame = Frame::Unknown;
};

// Everything that holds outside openings back, one for the window: the gate against the same URL
// again, one tab per action of the player, the launcher's one hand-over, and the budget of
// openings that nobody asked for (open_gate.hpp).
struct Brakes {
  explicit Brakes(ExternalOpenGate::Clock clock = &std::chrono::steady_clock::now)
      : gate(clock), unprompted(clock), actions(clock) {}
  ExternalOpenGate gate;
  UnpromptedOpenLimit unprompted;
  PlayerActions actions;
  LauncherHandOver hand_over;
};

// Whether an outside URL that the policy keeps out of the window may open a browser tab now.
// An action of the player opens one tab, and the launcher page that the shell loaded hands over
// to the start URL once; neither waits for the budget. Every other opening is unprompted (a
// page's own, or a further one from an action already spent): a top document gets the budget's
// tab, a frame, or a document WebKit does not name, none. The gate stands in front, so a refused
// repeat spends neither the action nor the budget.
bool may_open_outside(const AppCfg& cfg, const Initiator& who, std::string_view url, Brakes& brakes);

// What the window does with one navigation, or one request for a new window (no window is ever
// created): the whole decision, the brakes already consulted. The glue acts on it in one place.
enum class Step {
  Load,         // a navigation goes ahead
  LoadInMain,   // a new window's page replaces the main window's, which screens that load again
  OpenOutside,  // dropped here; the URL's text goes to the desktop's browser
  Drop,         // dropped; nothing else happens
};

enum class Request { Navigation, NewWindow };

// Pages of the launcher's origin that only the shell itself loads: true refuses `url` (a
// navigation the shell did not start). None when not given.
using ShellOnlyPage = std::function<bool(std::string_view url)>;

// The launcher's origin is only ever the window's top document (in a frame, a page could dress
// itself in it), and no page opens it in a new window.
Step decide(const AppCfg& cfg, const ParsedUrl& url, Request request, const Initiator& who, Brakes& brakes,
            const ShellOnlyPage& shell_only = {});

// For a document's response, where WebKit does name the frame: true when it must not be shown
// because it is the launcher's origin inside a frame.
bool refuse_response(const AppCfg& cfg, const ParsedUrl& url, Frame frame);

}  // namespace quorvale::policy
