#include "shell/opener.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "lib/c_boundary.hpp"
#include "lib/log_file.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

// The launch context carries the environment the browser gets: the player's values of what
// AppRun changed (a browser must not load our GIO modules or read our data folders), without
// AppRun's record.
GObjectPtr<GAppLaunchContext> player_context(const HostEnvironment& host) {
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  for (const auto& r : host.restores()) {
    if (r.value) {
      g_app_launch_context_setenv(context.get(), r.name.c_str(), r.value->c_str());
    } else {
      g_app_launch_context_unsetenv(context.get(), r.name.c_str());
    }
  }
  for (const auto& name : host.record_names()) g_app_launch_context_unsetenv(context.get(), name.c_str());
  return context;
}

// Runs in the new process before it becomes the browser. Only async-signal-safe calls here.
void enter_folder(gpointer folder) {
  if (chdir(static_cast<const char*>(folder)) != 0) {
    // The browser then starts where we are; a browser that cannot start is worse.
  }
}

// A browser started from a desktop entry inherits our working folder, and ours is inside the
// AppImage (AppRun's): it would keep the image's mount busy after the game ends and resolve
// relative paths there. GAppLaunchContext cannot name a folder, so such an entry is launched
// here with the player's folder entered in the child; an entry that names its own folder
// (Path=) keeps it. True when it was this kind of entry (launched, or failed and logged).
bool launch_in_players_folder(const std::string& url, GAppLaunchContext* context, const std::string& folder) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!app || !G_IS_DESKTOP_APP_INFO(app.get())) return false;
  auto* desktop = G_DESKTOP_APP_INFO(app.get());
  if (GCharPtr own(g_desktop_app_info_get_string(desktop, "Path")); own && *own) return false;
  GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
  GErrorPtr error;
  if (!g_desktop_app_info_launch_uris_as_manager(desktop, &uris, context, G_SPAWN_SEARCH_PATH, &enter_folder,
                                                 const_cast<char*>(folder.c_str()), nullptr, nullptr,
                                                 out(error))) {
    log_note("opening a link failed: " + message_of(error));
  }
  return true;
}

void on_launched(GObject*, GAsyncResult* result, gpointer) {
  at_c_boundary("the link opener", [result] {
    GErrorPtr error;
    if (!g_app_info_launch_default_for_uri_finish(result, out(error))) {
      log_note("opening a link failed: " + message_of(error));
    }
  });
}

}  // namespace

void open_with_default_handler(const std::string& url, const HostEnvironment& host) {
  auto context = player_context(host);
  if (host.working_folder() && launch_in_players_folder(url, context.get(), *host.working_folder())) return;
  // Asynchronous, so a slow launcher or portal never stalls the window.
  g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, &on_launched, nullptr);
}

}  // namespace quorvale::shell
