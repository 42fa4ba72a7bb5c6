// The bare reference plus chosen parts of the shell, each the shell's own code, to find which of
// them costs time or memory when the shell misses a target:
//   --launcher  start at the built-in launcher page (asset scheme, CSP, probe, then the game),
//               with the game's connection opened early as the shell does
//   --bridge    the page bridge's two scripts (one in an isolated world) and its message handler
//   --glue      the page glue script, at document start in the top frame
// With none it is the bare reference (in C++). Usage: quorvale-bench-ablate [options] [URL]
// With BARE_SANDBOX=1 its web process runs in WebKit's bubblewrap sandbox, as the bare reference's
// and the shell's do.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/protocol_note.hpp"
#include "bridge/core/command_effects.hpp"
#include "lib/build_settings.hpp"
#include "lib/config.hpp"
#include "lib/origin.hpp"
#include "lib/user_agent.hpp"
#include "page/glue_script.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/page_bridge.hpp"
#include "shell/web_context.hpp"

using namespace quorvale;

int main(int argc, char** argv) {
  bool launcher = false, bridge = false, glue = false;
  std::string url = "https://game.localhost/play";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--launcher"))
      launcher = true;
    else if (!std::strcmp(argv[i], "--bridge"))
      bridge = true;
    else if (!std::strcmp(argv[i], "--glue"))
      glue = true;
    else
      url = argv[i];
  }
  gtk_init(&argc, &argv);
  const BuildSettings& build = build_settings();
  auto cfg = parse_app_config(build.app_config_text);
  if (!cfg) return 1;

  // The shell's own context (data manager, cookies, asset scheme); its identifier keeps the
  // profile apart from a running shell's.
  const char* sandbox = std::getenv("BARE_SANDBOX");
  shell::GObjectPtr<WebKitWebContext> context = shell::create_web_context(
      "com.quorvale.bench.ablate", static_cast<GResource*>(build.web_resource()),
      std::string(build.content_security_policy), {.confined = sandbox && !std::strcmp(sandbox, "1")});
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (bridge) {
    const std::string boot = bridge::boot_result_text(cfg->start, "", build.version);
    shell::install_page_bridge(content, [boot](const shell::BridgeCall& call) {
      return shell::BridgeAnswer::resolve(call.command == "desk_boot" ? boot : "null");
    });
  }
  if (glue) {
    const std::string script =
        build_glue_script(cfg->hosts, product_token(cfg->uaToken, build.version), false, 12000);
    WebKitUserScript* s =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Ablate");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), launcher ? launcher_url().c_str() : url.c_str());
  // As the shell does: the game's connection opens while the launcher loads.
  if (launcher) shell::open_connections_early(WEBKIT_WEB_VIEW(view), cfg->start, kEarlyConnectionsHttp1);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
