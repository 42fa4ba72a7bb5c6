#include "shell/web_context.hpp"

#include "lib/c_boundary.hpp"
#include "lib/origin.hpp"
#include "shell/asset_scheme.hpp"

namespace quorvale::shell {

GObjectPtr<WebKitWebContext> create_web_context(const std::string& identifier, GResource* pages,
                                                const std::string& csp, const Confinement& confinement,
                                                std::function<void(std::string_view path)> on_served,
                                                AdmitAsset admit) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));

  GObjectPtr<WebKitWebsiteDataManager> data(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
  // Before the first web process: WebKit reads both when it starts one.
  if (confinement.confined) {
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    if (confinement.also_readable) {
      webkit_web_context_add_path_to_sandbox(context.get(), confinement.also_readable->c_str(), TRUE);
    }
  }
  register_asset_scheme(context.get(), pages, csp, std::move(on_served), std::move(admit));
  return context;
}

void open_connections_early(WebKitWebView* related, const std::string& url, int count) {
  // WebKit has no call for this, but starting a navigation makes its UI process ask the network
  // process to preconnect to the address at once, before any web process takes part. A view
  // that is never shown and refuses every navigation starts them and is dropped at once, so no
  // request reaches the server before the launcher's probe and no page ever loads in it. It
  // shares the window's web process (related view), so no process is started for it.
  //
  // Each navigation started asks for one: a preconnection still under way is not idle, so the
  // next opens a connection of its own (how many are worth it: app/core/protocol_note.hpp). A
  // request that finds none idle takes over the latest one still connecting. One view for all: a
  // view per connection costs its page in the web process each, which held the launcher back
  // measurably.
  if (!is_web_address(url)) return;
  // Its page still exists in the web process until it is dropped, so it gets nothing it would
  // only need to draw or run: no compositing, no JavaScript, none of the window's scripts.
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(settings.get(), FALSE);
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Sunk at once: a widget outside any container is ours alone, and destroying it below leaves
  // the reference to be dropped.
  const GObjectPtr<GtkWidget> view(GTK_WIDGET(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                     settings.get(), "user-content-manager", content.get(), nullptr))));
  g_signal_connect(view.get(), "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType,
                                  gpointer) -> gboolean {
                     at_c_boundary("the early connection's policy",
                                   [&] { webkit_policy_decision_ignore(decision); });
                     return TRUE;
                   }),
                   nullptr);
  for (int i = 0; i < count; ++i) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view.get()), url.c_str());
  gtk_widget_destroy(view.get());
}

}  // namespace quorvale::shell
