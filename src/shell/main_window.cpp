/*
 * Builds and drives the single top-level window. The constructor packs the web view at the end of
 * a vertical box, connects the GTK and WebKit signals with this object as user data, and leaves
 * the toplevel hidden; start() loads the first page and then applies the icon and CSS, and show()
 * maps it. The static handlers cast the user data back, record the window manager's state and the
 * last geometry, and forward to the caller's callbacks inside at_c_boundary. When GTK destroys the
 * window, on_destroy nulls the widget pointers, and the public methods check them before touching
 * GTK.
 */
#include "shell/main_window.hpp"

#include <cmath>
#include <cstdio>

#include "lib/c_boundary.hpp"
#include "lib/trace.hpp"
#include "shell/display.hpp"
#include "shell/gobj.hpp"
#include "shell/main_thread.hpp"

namespace quorvale::shell {
namespace {

// Rounds to the nearest integer rather than truncating, so a logical size of 1279.5 becomes 1280,
// not 1279.
int to_int(double v) { return static_cast<int>(std::lround(v)); }

// By name, the desktop's theme draws the icon at each size it needs and matches the window to
// its launcher entry. A program run without its files installed (a build tree, a first start
// of a downloaded image) has no themed icon yet, and shows the built-in picture instead.
void set_window_icon(GtkWindow* window, const std::string& icon_name, const std::string& icon_png) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(window)));
  // The name is used only when it is non-empty and the screen's current theme has it; every other
  // case falls through to the PNG bytes.
  if (!icon_name.empty() && gtk_icon_theme_has_icon(theme, icon_name.c_str())) {
    gtk_window_set_icon_name(window, icon_name.c_str());
    return;
  }
  if (icon_png.empty()) return;
  // The PNG is decoded from memory through a stream. If decoding fails, pixbuf is null, the error
  // is discarded, and the window keeps no icon.
  GBytesPtr bytes(g_bytes_new(icon_png.data(), icon_png.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
  if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

MainWindow::MainWindow(WebKitWebContext* context, WebKitUserContentManager* content,
                       const WindowOptions& options)
    : label_(options.label),
      icon_name_(options.icon_name),
      icon_png_(options.icon_png),
      background_(options.background) {
  assert_main_thread();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Decided once from the display. It gates both the initial move below and whether geometry()
  // reports x and y.
  positions_known_ = reports_positions(gtk_widget_get_display(GTK_WIDGET(window_)));
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_default_size(window_, to_int(options.width), to_int(options.height));
  GdkGeometry hints{};
  hints.min_width = to_int(options.min_width);
  hints.min_height = to_int(options.min_height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // A saved position is used only when both coordinates are present and the display reports
  // positions. With one coordinate missing the window is centred; on a display without positions
  // it is placed wherever the window manager chooses.
  if (options.x && options.y) {
    if (positions_known_) gtk_window_move(window_, to_int(*options.x), to_int(*options.y));
  } else {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }

  // Built with g_object_new so that the context and the content manager are given as construction
  // properties.
  web_view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_user_agent(settings, options.user_agent.c_str());
  if (!options.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The 0–255 channels become 0.0–1.0 (51 gives 0.2), and alpha is fixed at 1.0, so the view is
  // opaque.
  GdkRGBA bg{options.background.r / 255.0, options.background.g / 255.0, options.background.b / 255.0, 1.0};
  webkit_web_view_set_background_color(web_view_, &bg);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed at the end so that a menu bar added later by set_menu_bar sits above it.
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  // Only the box and the view are shown here. The toplevel stays hidden until show(), and a menu
  // bar packed later stays hidden until set_menu_bar_visible(true).
  gtk_widget_show_all(box_);

  // Every handler gets this as user data. The destructor disconnects them by that same pointer
  // before it destroys the window.
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(on_load_failed_signal), this);
  g_signal_connect(web_view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
}

void MainWindow::start(const std::string& url) {
  // Once the window has been destroyed, nothing happens: no load, no icon, no style.
  if (!web_view_) return;
  webkit_web_view_load_uri(web_view_, url.c_str());
  trace_mark("first-load-requested");

  set_window_icon(window_, icon_name_, icon_png_);
  // The menu bar sits on the game's dark background, so it takes light text of the same palette.
  char css[320];
  // snprintf truncates rather than overflowing if the rules ever outgrow the 320-byte buffer.
  std::snprintf(css, sizeof css,
                "window.quorvale-main { background-color: #%02x%02x%02x; }\n"
                "window.quorvale-main menubar { background-color: #2a221a; }\n"
                "window.quorvale-main menubar > menuitem > label { color: #f3e7d3; }\n",
                background_.r, background_.g, background_.b);
  // The provider is added for the whole screen, but its rules match only windows that carry the
  // quorvale-main class added below.
  css_.reset(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css_.get(), css, -1, nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window_)), "quorvale-main");
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(window_)),
                                            GTK_STYLE_PROVIDER(css_.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

MainWindow::~MainWindow() {
  // Pending read_page evaluations are cancelled first. Their callbacks then finish with an error
  // and free their answer without calling it.
  g_cancellable_cancel(reading_.get());
  if (window_) {
    // Disconnecting first keeps on_destroy and the other handlers from running on this object
    // while it is being destroyed. If GTK already destroyed the window, window_ is null and
    // nothing is torn down here.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(web_view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

std::optional<bool> MainWindow::is_fullscreen() const {
  if (!window_) return std::nullopt;
  // A request the window manager has not yet confirmed wins over the reported state. For example,
  // right after set_fullscreen(true) this returns true, even before wm_state_ has the fullscreen
  // bit.
  if (requested_fullscreen_) return *requested_fullscreen_;
  return (wm_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::optional<bool> MainWindow::is_maximized() const {
  if (!window_) return std::nullopt;
  if (requested_maximized_) return *requested_maximized_;
  return (wm_state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

std::optional<bool> MainWindow::is_minimized() const {
  if (!window_) return std::nullopt;
  return (wm_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::optional<NormalGeometry> MainWindow::geometry() const {
  if (!window_) return std::nullopt;
  // GTK 3 reports application (logical) pixels already: no division by the scale factor.
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  // x and y stay empty when the display cannot report positions, so only the size is known.
  NormalGeometry g{std::nullopt, std::nullopt, double(w), double(h)};
  if (positions_known_) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    g.x = x;
    g.y = y;
  }
  return g;
}

void MainWindow::set_fullscreen(bool on) {
  if (!window_) return;
  // Recorded before asking GTK, because the window manager's answer comes later as a
  // window-state-event.
  requested_fullscreen_ = on;
  if (on)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
}

void MainWindow::maximize() {
  if (!window_) return;
  // Only a request to maximize is recorded here; there is no unmaximize.
  requested_maximized_ = true;
  gtk_window_maximize(window_);
}

void MainWindow::show() {
  if (!window_) return;
  gtk_widget_show(GTK_WIDGET(window_));
  // Focus goes to the view so that keys reach the page without a click first.
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

void MainWindow::unminimize() {
  if (window_) gtk_window_deiconify(window_);
}

void MainWindow::use_activation_token(const std::string& token) {
  if (!window_) return;
  // The token is set as the window's startup id and is also handed to the display.
  gtk_window_set_startup_id(window_, token.c_str());
  hand_activation_token(gtk_widget_get_display(GTK_WIDGET(window_)), token);
}

void MainWindow::focus() {
  if (window_) gtk_window_present(window_);
}

void MainWindow::set_title(const std::string& title) {
  if (window_) gtk_window_set_title(window_, title.c_str());
}

void MainWindow::navigate(const std::string& url) {
  if (web_view_ && window_) webkit_web_view_load_uri(web_view_, url.c_str());
}

void MainWindow::evaluate_script(const std::string& script) {
  if (!web_view_ || !window_) return;
  // Fire and forget: with no cancellable and no callback, the result and any error are dropped.
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::read_page(std::string_view script, const char* world,
                           std::function<void(std::string)> answer) {
  if (!web_view_ || !window_) return;
  using Answer = std::function<void(std::string)>;
  // The answer is moved into a heap object that the callback takes over with unique_ptr, so it is
  // freed whether the script succeeds, fails or is cancelled through reading_. The lambda captures
  // nothing, so + turns it into a plain function pointer.
  webkit_web_view_evaluate_javascript(
      web_view_, script.data(), static_cast<gssize>(script.size()), world, nullptr, reading_.get(),
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        at_c_boundary("a reading of the page", [&] {
          GErrorPtr error;
          GObjectPtr<JSCValue> value(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
          // A failure, including cancellation, or a value that is not a string returns without
          // calling the answer.
          if (!value) return;
          if (!jsc_value_is_string(value.get())) return;
          GCharPtr text(jsc_value_to_string(value.get()));
          (*answer)(text ? text.get() : "");
        });
      },
      new Answer(std::move(answer)));
}

void MainWindow::set_menu_bar(GtkWidget* bar) {
  if (!window_) {
    // With no window, the new widget's floating reference is sunk and then dropped, so the bar is
    // freed instead of being left unowned.
    g_object_ref_sink(bar);
    g_object_unref(bar);
    return;
  }
  // Destroying the old bar also removes it from the box before the new one is packed.
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = bar;
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  // Index 0 puts the bar before the view in the vertical box, so it shows above the page.
  gtk_box_reorder_child(GTK_BOX(box_), bar, 0);
}

void MainWindow::set_menu_bar_visible(bool visible) {
  if (!menu_bar_) return;
  if (visible)
    gtk_widget_show_all(menu_bar_);
  else
    gtk_widget_hide(menu_bar_);
}

void MainWindow::emit(WindowEvent e) const {
  if (on_event) on_event(e);
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  at_c_boundary("the window's configure-event", [&] {
    auto* w = static_cast<MainWindow*>(self);
    // GTK sends configure events for many reasons, so only real changes are reported. The initial
    // G_MININT and -1 make the first event count as both a resize and a move. For example, 800x600
    // at (10,20) after 800x600 at (0,0) emits Moved only.
    const bool resized = event->width != w->last_w_ || event->height != w->last_h_;
    const bool moved = event->x != w->last_x_ || event->y != w->last_y_;
    w->last_w_ = event->width;
    w->last_h_ = event->height;
    w->last_x_ = event->x;
    w->last_y_ = event->y;
    if (resized) w->emit(WindowEvent::Resized);
    if (moved) w->emit(WindowEvent::Moved);
  });
  // FALSE lets GTK go on with its own handling of the event.
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  at_c_boundary("the window's window-state-event", [&] {
    auto* w = static_cast<MainWindow*>(self);
    // The whole new state replaces the old one. Any change in the fullscreen or maximized bit
    // drops the pending request, so from then on the window manager's report is the answer.
    w->wm_state_ = event->new_window_state;
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) w->requested_fullscreen_.reset();
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) w->requested_maximized_.reset();
    // X11 does not resize a window that is minimised or restored; report those as resizes so
    // the page learns of them like any other change of its visible size.
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) w->emit(WindowEvent::Resized);
  });
  return FALSE;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  at_c_boundary("the window's delete-event",
                [&] { static_cast<MainWindow*>(self)->emit(WindowEvent::CloseRequested); });
  return FALSE;  // the close proceeds
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // GTK is destroying the window and its children. The pointers are cleared first, outside
  // at_c_boundary, so every method returns early afterwards and the destructor skips its own
  // destroy.
  w->window_ = nullptr;
  w->web_view_ = nullptr;
  w->menu_bar_ = nullptr;
  at_c_boundary("the window's destroy", [&] { w->emit(WindowEvent::Destroyed); });
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  at_c_boundary("the web view's load-changed", [&] {
    auto* w = static_cast<MainWindow*>(self);
    if (!w->on_load) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    // Only the start and finish of a load are forwarded; the redirected and committed events are
    // dropped. A null URI is passed on as empty.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_FINISHED)
      w->on_load(uri ? uri : "", event == WEBKIT_LOAD_FINISHED);
  });
}

void MainWindow::disable_hardware_acceleration() {
  // Only the setting changes; the page already shown is not reloaded.
  if (!web_view_) return;
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web_view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  at_c_boundary("the web view's web-process-terminated", [&] {
    auto* w = static_cast<MainWindow*>(self);
    // An end requested through the API is not reported. Every other reason is reported, with true
    // only for the memory limit.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !w->on_web_process_ended) return;
    w->on_web_process_ended(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  });
}

bool MainWindow::report_load_failure(const LoadFailure& failure) {
  // With no callback the failure counts as not handled, so WebKit shows its own error page.
  return on_load_failed && on_load_failed(failure);
}

gboolean MainWindow::on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                           gpointer self) {
  // If the callback fails, the fallback FALSE leaves the error page to WebKit.
  return at_c_boundary("the web view's load-failed", FALSE, [&] {
    // With no error, the domain is empty and the code is 0.
    LoadFailure f{.uri = uri ? uri : "",
                  .domain = error ? g_quark_to_string(error->domain) : "",
                  .code = error ? error->code : 0};
    return static_cast<MainWindow*>(self)->report_load_failure(f) ? TRUE : FALSE;
  });
}

gboolean MainWindow::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                   gpointer self) {
  return at_c_boundary("the web view's load-failed-with-tls-errors", FALSE, [&] {
    // A TLS failure carries no domain or code, only the certificate flag. The certificate and its
    // flags are not passed on.
    LoadFailure f{.uri = uri ? uri : "", .certificate = true};
    return static_cast<MainWindow*>(self)->report_load_failure(f) ? TRUE : FALSE;
  });
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  // After a failure the key goes on to the page, as an unhandled one would.
  return at_c_boundary("the window's key-press-event", FALSE, [&] {
    auto* w = static_cast<MainWindow*>(self);
    // Without an on_key callback, every key goes on to the page.
    return w->on_key && w->on_key(event) ? TRUE : FALSE;
  });
}

}  // namespace quorvale::shell
