#include "policy/download_hooks.hpp"

#include <memory>
#include <utility>

#include "lib/c_boundary.hpp"
#include "lib/log_file.hpp"
#include "lib/origin.hpp"
#include "policy/core/download_gate.hpp"

namespace quorvale::policy {
namespace {

struct DownloadHooks {
  DownloadGate gate;
  AskSaveLocation ask;
  std::shared_ptr<Brakes> brakes;
};

constexpr const char* kHooksKey = "quorvale-download-hooks";

// Runs before the navigation policy's own handler, which decides; this one only takes note.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  at_c_boundary("the download gate's note", [&] {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto* hooks = static_cast<DownloadHooks*>(data);
    hooks->gate.note_navigation(uri ? uri : "", webkit_navigation_action_is_user_gesture(action)
                                                    ? hooks->brakes->actions.current()
                                                    : std::nullopt);
  });
  return FALSE;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  at_c_boundary("the download's destination", [&] {
    auto* hooks = static_cast<DownloadHooks*>(data);
    // Held until the player answers: WebKit waits for the destination or the cancel.
    g_object_ref(download);
    hooks->ask(offered_file_name(suggested ? suggested : ""), [download](std::optional<std::string> path) {
      g_autofree gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
      if (uri) {
        webkit_download_set_allow_overwrite(download, TRUE);  // the dialog asked the player already
        webkit_download_set_destination(download, uri);
      } else {
        webkit_download_cancel(download);
      }
      g_object_unref(download);
    });
  });
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer view) {
  at_c_boundary("a download's start", [&] {
    auto* hooks = static_cast<DownloadHooks*>(g_object_get_data(G_OBJECT(view), kHooksKey));
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string url = uri ? uri : "";
    if (webkit_download_get_web_view(download) != view ||
        !may_ask_to_save(hooks->gate, hooks->brakes->actions, url)) {
      webkit_download_cancel(download);
      log_note("download refused, no click started it: " + classify_origin(url).host);
      return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), hooks);
  });
}

}  // namespace

void attach_download_hooks(WebKitWebContext* context, WebKitWebView* view, AskSaveLocation ask,
                           std::shared_ptr<Brakes> brakes) {
  auto* hooks = new DownloadHooks{DownloadGate{}, std::move(ask), std::move(brakes)};
  g_object_set_data_full(G_OBJECT(view), kHooksKey, hooks,
                         [](gpointer p) { delete static_cast<DownloadHooks*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), hooks);
  // The context outlives the view: its handler goes with the view, and so do the hooks.
  g_signal_connect_object(context, "download-started", G_CALLBACK(on_download_started), view,
                          GConnectFlags(0));
}

}  // namespace quorvale::policy
