#include "policy/web_hooks.hpp"

#include <optional>

#include "lib/c_boundary.hpp"
#include "policy/core/nav_policy.hpp"
#include "policy/core/navigation_step.hpp"

namespace quorvale::policy {
namespace {

// WebKit hands over request URLs already serialised by the WHATWG rules.
ParsedUrl request_url(WebKitURIRequest* request) {
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return split_url(uri ? uri : "");
}

// The user-gesture flag is WebKit's own record of a trusted click or key being handled when the
// navigation began; a page's script cannot set it (a synthetic click() outside such an event
// leaves it unset), though a compromised web process can, which the count of presses answers.
Initiator initiator_of(WebKitNavigationAction* action, Frame frame) {
  return {.by_player = webkit_navigation_action_is_user_gesture(action) != FALSE, .frame = frame};
}

// This handler is the only one that sees the view's navigations: it ends the emission, and no
// other is connected. So it notes each one first, with what only WebKit's question carries (the
// method, the player's flag), before the decision, which can start a navigation of its own.
void note(WebHooks& hooks, WebKitNavigationAction* action, Request request) {
  WebKitURIRequest* r = webkit_navigation_action_get_request(action);
  const gchar* uri = r ? webkit_uri_request_get_uri(r) : nullptr;
  const gchar* method = r ? webkit_uri_request_get_http_method(r) : nullptr;
  hooks.navigations->note({.url = uri ? uri : "",
                           .method = method ? method : "GET",
                           .action = webkit_navigation_action_is_user_gesture(action)
                                         ? hooks.brakes->actions.current()
                                         : std::nullopt,
                           .new_window = request == Request::NewWindow});
}

// The one place that acts on a decision. `decision` is WebKit's question, answered here; the
// "create" signal asks none.
void act(WebHooks& hooks, WebKitPolicyDecision* decision, Step step, const ParsedUrl& url) {
  if (step == Step::Load) {
    if (decision) webkit_policy_decision_use(decision);  // only navigations load, and they ask
    return;
  }
  // Ignoring a new-window request means WebKit never asks for a new view.
  if (decision) webkit_policy_decision_ignore(decision);
  if (step == Step::LoadInMain && hooks.navigate_main) hooks.navigate_main(url.text);
  if (step == Step::OpenOutside && hooks.open_external) hooks.open_external(url.text);
}

// A navigation, or a request for a new window (`decision` null for window.open's "create").
gboolean decide_action(WebKitPolicyDecision* decision, WebKitNavigationAction* action, Request request,
                       WebHooks& hooks) {
  const ParsedUrl url = request_url(webkit_navigation_action_get_request(action));
  // WebKitGTK names neither the frame a navigation action is for nor the frame that asks for a
  // new window (its frame name is only a new window's target, and the new window's document is
  // not the one asking), so either comes from a frame it does not name.
  act(hooks, decision,
      decide(hooks.cfg, url, request, initiator_of(action, Frame::Unknown), *hooks.brakes, hooks.shell_only),
      url);
  return TRUE;
}

// Responses are where WebKit names the frame: a frame's document from the launcher's origin is
// refused there. Every other response keeps WebKit's default handling.
gboolean decide_response(WebKitResponsePolicyDecision* decision, WebHooks& hooks) {
  const Frame frame =
      webkit_response_policy_decision_is_main_frame_main_resource(decision) ? Frame::Top : Frame::Sub;
  if (!refuse_response(hooks.cfg, request_url(webkit_response_policy_decision_get_request(decision)),
                       frame)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, WebHooks& hooks) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const Request request =
          type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? Request::Navigation : Request::NewWindow;
      note(hooks, action, request);
      return decide_action(decision, action, request, hooks);
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision), hooks);
    default:
      break;
  }
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto handled = at_c_boundary("the navigation policy", std::optional<gboolean>(), [&] {
    return std::optional<gboolean>(decide_policy(decision, type, *static_cast<WebHooks*>(data)));
  });
  if (handled) return *handled;
  // After a failure nothing loads that the policy did not allow.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open() reaches WebKitGTK's "create" without a new-window policy decision (links with
// a target do come through decide-policy, which ignores them, so this never sees those).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  at_c_boundary("the web view's create",
                [&] { decide_action(nullptr, action, Request::NewWindow, *static_cast<WebHooks*>(data)); });
  return nullptr;  // never a second window
}

// Every event for the view passes here before the view handles it, and so before the page sees
// it. Only presses start an action, as they do for WebKit's flag: the release, a second click's
// extra event, motion and scrolling are no new action.
gboolean on_input(GtkWidget*, GdkEvent* event, gpointer data) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      static_cast<WebHooks*>(data)->brakes->actions.pressed();
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

void attach_web_hooks(WebKitWebView* view, WebHooks hooks) {
  auto* state = new WebHooks(std::move(hooks));
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), state,
      [](gpointer p, GClosure*) { delete static_cast<WebHooks*>(p); }, GConnectFlags(0));
  // Freed with the decide-policy closure, which lives exactly as long as the view.
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
  // Keys reach the view only past the window's own shortcuts, which the page never sees.
  g_signal_connect(view, "event", G_CALLBACK(on_input), state);
}

}  // namespace quorvale::policy
