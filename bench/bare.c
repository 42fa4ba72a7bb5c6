/* The floor the shell is measured against: one GtkWindow holding one WebKitWebView that loads
 * the game URL directly. It keeps website data the way the shell does (a data manager with its
 * own data and cache folders under the XDG directories, cookies in SQLite), so a fresh profile
 * costs both programs the same, and otherwise does nothing: no launcher, no scripts, no bridge,
 * no menu, no presence.
 *
 * Usage: quorvale-bench-bare [URL] (default https://game.localhost/play). The window is
 * 1280x800, the shell's default windowed size. Ends when the window closes. With the environment
 * variable BARE_SAFE=1 it draws as the shell's QUORVALE_RENDERING=safe does: hardware acceleration
 * off (the caller also sets WEBKIT_DISABLE_DMABUF_RENDERER=1). With BARE_SANDBOX=1 its web process
 * runs in WebKit's bubblewrap sandbox, as the shell's does wherever bwrap works, so that the
 * comparison shows the shell's own cost and not the sandbox's. With QUORVALE_TRACE=1 it prints the
 * start-up milestones it shares with the shell, in the shell's format. */

#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

#define BARE_ID "com.quorvale.bench.bare"

static gboolean tracing;

static void trace_mark(const char* milestone) {
  if (!tracing) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  fprintf(stderr, "quorvale-trace %s %lld.%03ld\n", milestone, (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000,
          (ts.tv_nsec / 1000) % 1000);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_STARTED) trace_mark("game-navigation-started");
  if (event == WEBKIT_LOAD_COMMITTED) trace_mark("game-committed");
  if (event == WEBKIT_LOAD_FINISHED) trace_mark("game-loaded");
}

static WebKitWebContext* make_context(void) {
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), BARE_ID, NULL);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), BARE_ID, NULL);
  gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", NULL);
  WebKitWebsiteDataManager* data =
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               data_dir, "base-cache-directory", cache_dir, NULL));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  /* Before the first web process, which reads it when it starts. */
  if (g_strcmp0(g_getenv("BARE_SANDBOX"), "1") == 0) webkit_web_context_set_sandbox_enabled(context, TRUE);
  g_free(cookies);
  g_free(cache_dir);
  g_free(data_dir);
  return context;
}

int main(int argc, char** argv) {
  tracing = g_strcmp0(g_getenv("QUORVALE_TRACE"), "1") == 0;
  trace_mark("process-start");
  const char* url = argc > 1 ? argv[1] : "https://game.localhost/play";
  gtk_init(&argc, &argv);
  trace_mark("gtk-ready");

  WebKitWebContext* context = make_context();
  trace_mark("web-context-ready");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  if (g_strcmp0(g_getenv("BARE_SAFE"), "1") == 0) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  if (tracing) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  trace_mark("first-load-requested");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  trace_mark("window-shown");
  gtk_main();
  g_object_unref(context);
  return 0;
}
