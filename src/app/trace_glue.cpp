/*
 * Feeds start-up milestones into the trace from three sources. Marks posted by the built-in pages'
 * script arrive through a script message handler. The view's load events become "page-" or "game-"
 * marks. Each served launcher file gives its own mark. trace_page_marks registers the handler and
 * injects the trace script on a content manager, while trace_loads gives each view its own
 * LoadTrace, which decides which loads belong to the game.
 */
#include "app/trace_glue.hpp"

#include <string>

#include "lib/c_boundary.hpp"
#include "lib/origin.hpp"
#include "lib/trace.hpp"
#include "shell/gobj.hpp"
#include "shell/page_bridge.hpp"
#include "trace_script.hpp"

namespace quorvale {
namespace {

constexpr const char* kTraceHandler = "quorvaleTrace";

// A mark arrives as "<name> <time>" and is split at the first space. A value that is not a string,
// or text with no space, is dropped. For "ready 12.5" the name is "ready" and the time is 12.5.
void on_page_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  at_c_boundary("a page's trace mark", [&] {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    shell::GCharPtr text(jsc_value_to_string(value));
    const std::string_view line(text.get());
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return;
    // Copied out because g_ascii_strtod needs a terminated string, while the view is only a slice.
    // The ASCII parse keeps the decimal point independent of the locale.
    const std::string when(line.substr(space + 1));
    trace_page_mark(line.substr(0, space), g_ascii_strtod(when.c_str(), nullptr));
  });
}

// When a page's script navigates, the view still shows the page's own address as the load
// starts: any load after the launcher's commit is the game's.
struct LoadTrace {
  bool launcher_committed = false;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  at_c_boundary("the load trace", [&] {
    auto* state = static_cast<LoadTrace*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    // A load is the game's when the view already shows a web address, or when it starts after the
    // launcher's commit, because a script navigation still shows the launcher's address at
    // WEBKIT_LOAD_STARTED.
    const bool game =
        (uri && is_web_address(uri)) || (event == WEBKIT_LOAD_STARTED && state->launcher_committed);
    // Only a commit that is not the game's sets the flag, and nothing clears it, so every start
    // after the launcher's first commit counts as the game's.
    if (event == WEBKIT_LOAD_COMMITTED && !game) state->launcher_committed = true;
    const char* what = event == WEBKIT_LOAD_STARTED     ? "navigation-started"
                       : event == WEBKIT_LOAD_COMMITTED ? "committed"
                       : event == WEBKIT_LOAD_FINISHED  ? "loaded"
                                                        : nullptr;
    // Events other than started, committed and finished give no mark. The marks read, for example,
    // "page-committed" or "game-loaded".
    if (what) trace_mark(std::string(game ? "game" : "page") + "-" + what);
  });
}

}  // namespace

void trace_page_marks(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler(content, kTraceHandler);
  g_signal_connect(content, "script-message-received::quorvaleTrace", G_CALLBACK(on_page_mark), nullptr);
  shell::add_top_frame_script(content, std::string(embedded::kTraceScript).c_str());
}

void trace_loads(WebKitWebView* view) {
  // The connection owns its LoadTrace, and the destroy notify deletes it when the handler is
  // disconnected, so each call gets fresh state.
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(on_load_changed), new LoadTrace,
      [](gpointer p, GClosure*) { delete static_cast<LoadTrace*>(p); }, GConnectFlags(0));
}

void trace_served(std::string_view path) {
  if (path == "/index.html") trace_mark("launcher-served");
  if (path == "/launcher.js") trace_mark("launcher-script-served");
  if (path == "/icon.png") trace_mark("launcher-logo-served");
}

}  // namespace quorvale
