/*
 * Cancels each download of the view unless may_ask_to_save allows its URL, given the journal and
 * the brakes' player actions. For an allowed download, it asks the player for a path before WebKit
 * writes anything. The hooks object is stored on the view under kHooksKey. The start handler finds
 * it there, and the destination handler gets it as user data.
 */
#include "policy/download_hooks.hpp"

#include <memory>
#include <utility>

#include "lib/c_boundary.hpp"
#include "lib/log_file.hpp"
#include "lib/origin.hpp"
#include "policy/core/download_gate.hpp"
#include "shell/gobj.hpp"

namespace quorvale::policy {
namespace {

struct DownloadHooks {
  AskSaveLocation ask;
  std::shared_ptr<Brakes> brakes;
  std::shared_ptr<NavigationJournal> navigations;
};

constexpr const char* kHooksKey = "quorvale-download-hooks";

// Returning TRUE tells WebKit that the destination is handled here, so it waits for
// set_destination or cancel instead of picking one itself.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  at_c_boundary("the download's destination", [&] {
    auto* hooks = static_cast<DownloadHooks*>(data);
    // Held until the player answers: WebKit waits for the destination or the cancel.
    std::shared_ptr<WebKitDownload> held =
        shell::GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)));
    hooks->ask(offered_file_name(suggested ? suggested : ""), [held](std::optional<std::string> path) {
      // A null uri, from a cancelled dialog or a path g_filename_to_uri cannot convert, cancels
      // the download.
      const shell::GCharPtr uri(path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr);
      if (uri) {
        webkit_download_set_allow_overwrite(held.get(), TRUE);  // the dialog asked the player already
        webkit_download_set_destination(held.get(), uri.get());
      } else {
        webkit_download_cancel(held.get());
      }
    });
  });
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer view) {
  at_c_boundary("a download's start", [&] {
    auto* hooks = static_cast<DownloadHooks*>(g_object_get_data(G_OBJECT(view), kHooksKey));
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string url = uri ? uri : "";
    // The context can serve other views, so a download started by any view but the one these hooks
    // belong to is refused as well.
    if (webkit_download_get_web_view(download) != view ||
        !may_ask_to_save(*hooks->navigations, hooks->brakes->actions, url)) {
      webkit_download_cancel(download);
      log_note("download refused, no click started it: " + classify_origin(url).host);
      return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), hooks);
  });
}

}  // namespace

void attach_download_hooks(WebKitWebContext* context, WebKitWebView* view, AskSaveLocation ask,
                           std::shared_ptr<Brakes> brakes, std::shared_ptr<NavigationJournal> navigations) {
  auto* hooks = new DownloadHooks{std::move(ask), std::move(brakes), std::move(navigations)};
  // The view owns the hooks: GLib deletes them when the view is finalised or the key is set again.
  g_object_set_data_full(G_OBJECT(view), kHooksKey, hooks,
                         [](gpointer p) { delete static_cast<DownloadHooks*>(p); });
  // The context outlives the view: its handler goes with the view, and so do the hooks.
  g_signal_connect_object(context, "download-started", G_CALLBACK(on_download_started), view,
                          GConnectFlags(0));
}

}  // namespace quorvale::policy
