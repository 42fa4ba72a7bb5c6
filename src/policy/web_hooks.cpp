#include "policy/web_hooks.hpp"

#include <optional>

#include "lib/c_boundary.hpp"
#include "policy/hooks.hpp"
#include "policy/nav_policy.hpp"

namespace quorvale::policy {
namespace {

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, WebHooks* hooks) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses keep WebKit's default handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // WebKit hands over the URL already serialised by the WHATWG rules.
  const ParsedUrl url = split_url(uri ? uri : "");

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    NavigationStep step = navigation_step(hooks->cfg, url, *hooks->gate);
    if (step.use) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
      if (step.open_external && hooks->open_external) hooks->open_external(url.text);
    }
    return TRUE;
  }

  // Ignoring the request means WebKit never asks for a new view.
  webkit_policy_decision_ignore(decision);
  NewWindowStep step = new_window_step(hooks->cfg, url, *hooks->gate);
  if (step.navigate_main && hooks->navigate_main) hooks->navigate_main(url.text);
  if (step.open_external && hooks->open_external) hooks->open_external(url.text);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto handled = at_c_boundary("the navigation policy", std::optional<gboolean>(), [&] {
    return std::optional<gboolean>(decide_policy(decision, type, static_cast<WebHooks*>(data)));
  });
  if (handled) return *handled;
  // After a failure nothing loads that the policy did not allow.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open() reaches WebKitGTK's "create" without a new-window policy decision (links with
// a target do come through decide-policy, which ignores them, so this never sees those).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  at_c_boundary("the web view's create", [&] {
    auto* hooks = static_cast<WebHooks*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const ParsedUrl url = split_url(uri ? uri : "");
    NewWindowStep step = new_window_step(hooks->cfg, url, *hooks->gate);
    if (step.navigate_main && hooks->navigate_main) hooks->navigate_main(url.text);
    if (step.open_external && hooks->open_external) hooks->open_external(url.text);
  });
  return nullptr;  // never a second window
}

}  // namespace

void attach_web_hooks(WebKitWebView* view, WebHooks hooks) {
  auto* state = new WebHooks(std::move(hooks));
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), state,
      [](gpointer p, GClosure*) { delete static_cast<WebHooks*>(p); }, GConnectFlags(0));
  // Freed with the decide-policy closure, which lives exactly as long as the view.
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
}

}  // namespace quorvale::policy
