#pragma once
// The one window: a GtkWindow holding an optional menu bar above a WebKitWebView. It answers
// the window questions of the shared state and turns GTK signals into window events.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {

enum class WindowEvent { Resized, Moved, CloseRequested, Destroyed };

struct WindowOptions {
  std::string label{kMainWindowLabel};
  std::string title;
  double width = 0, height = 0;          // inner size, logical pixels
  double min_width = 0, min_height = 0;  // logical pixels
  std::optional<double> x, y;            // centred when either is missing
  Rgba background;
  std::string user_agent;
  bool hardware_acceleration = true;  // false: WebKit draws without the GPU
  // The window's icon: the icon theme's `icon_name` where the theme has it (the icon that an
  // installed desktop entry names), else the image `icon_png` (PNG bytes).
  std::string icon_name;
  std::string icon_png;
};

class MainWindow : public WindowQueries {
 public:
  // The window is built hidden and its view empty: attach every hook first, then start().
  MainWindow(WebKitWebContext* context, WebKitUserContentManager* content, const WindowOptions& options);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Loads the first page, then gives the window its icon and style (after the load request,
  // which starts the web process: the icon theme takes milliseconds to load). show() maps it.
  void start(const std::string& url);

  const std::string& label() const { return label_; }
  bool alive() const { return window_ != nullptr; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

  // WindowQueries. The full-screen answer is the state last requested until the window
  // manager reports a change, so that a save right after a request records the new mode.
  std::optional<bool> is_fullscreen() const override;
  std::optional<bool> is_maximized() const override;
  std::optional<bool> is_minimized() const override;
  std::optional<NormalGeometry> geometry() const override;

  void set_fullscreen(bool on);
  void maximize();
  void show();
  void unminimize();
  // Makes the next focus() a request that carries the launcher's activation token: the
  // window's startup id on X11, the xdg-activation token on Wayland.
  void use_activation_token(const std::string& token);
  void focus();
  void set_title(const std::string& title);
  void navigate(const std::string& url);
  void evaluate_script(const std::string& script);
  // Runs `script` in the page's document, in the isolated script `world` (not the page's own,
  // whose scripts could stand in for what it reads), and hands its value to `answer` when it is
  // a string. No answer when the script fails, gives no string, or the window is gone first.
  void read_page(std::string_view script, const char* world, std::function<void(std::string)> answer);
  // Replaces the menu bar; the window owns it from here on.
  void set_menu_bar(GtkWidget* bar);
  void set_menu_bar_visible(bool visible);

  std::function<void(WindowEvent)> on_event;
  // When a main-frame load starts and when it finishes, with the view's URI at that moment.
  std::function<void(const std::string& uri, bool finished)> on_load;
  // Key presses reach this first, before the page; return true to consume one.
  std::function<bool(GdkEventKey*)> on_key;
  // The web process ended under the page: crashed or killed for its memory use (not when we
  // ended it). The view stays empty until something is loaded.
  std::function<void(bool memory_limit)> on_web_process_ended;

  // A main-frame load that failed, as WebKit reports it: the address, the error's domain (its
  // quark's name) and code, and whether it was the server's certificate.
  struct LoadFailure {
    std::string uri;
    std::string domain;
    int code = 0;
    bool certificate = false;
  };
  // Return true when the failure was dealt with: WebKit then shows no error page of its own.
  std::function<bool(const LoadFailure&)> on_load_failed;

  // No hardware acceleration from the next load on.
  void disable_hardware_acceleration();

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_load_failed_signal(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                        gpointer self);
  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer self);
  bool report_load_failure(const LoadFailure& failure);
  void emit(WindowEvent e) const;

  std::string label_;
  // Cancelled with the window: read_page's answers never outlive it.
  GObjectPtr<GCancellable> reading_{g_cancellable_new()};
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GObjectPtr<GtkCssProvider> css_;
  // The icon and colours that start() applies.
  std::string icon_name_, icon_png_;
  Rgba background_;

  GdkWindowState wm_state_ = GdkWindowState(0);
  // False on Wayland, where a client neither learns nor chooses where its window is.
  bool positions_known_ = true;
  std::optional<bool> requested_fullscreen_;
  std::optional<bool> requested_maximized_;
  int last_x_ = G_MININT, last_y_ = G_MININT, last_w_ = -1, last_h_ = -1;
};

}  // namespace quorvale::shell
