#include "app/startup.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/confinement.hpp"
#include "app/engine_ui.hpp"
#include "app/protocol_note.hpp"
#include "app/rendering.hpp"
#include "app/trace_glue.hpp"
#include "app/trouble.hpp"
#include "app/window_events.hpp"
#include "bridge/actions.hpp"
#include "lib/activation_token.hpp"
#include "lib/c_boundary.hpp"
#include "lib/command_line.hpp"
#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "lib/env.hpp"
#include "lib/fatal_end.hpp"
#include "lib/host_env.hpp"
#include "lib/language.hpp"
#include "lib/log_file.hpp"
#include "lib/trace.hpp"
#include "lib/user_agent.hpp"
#include "page/glue_script.hpp"
#include "page/probe_env.hpp"
#include "policy/core/download_texts.hpp"
#include "policy/core/navigation_journal.hpp"
#include "policy/core/navigation_step.hpp"
#include "policy/download_hooks.hpp"
#include "policy/web_hooks.hpp"
#include "presence/presence.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/display.hpp"
#include "shell/event_loop.hpp"
#include "shell/log_writer.hpp"
#include "shell/main_window.hpp"
#include "shell/opener.hpp"
#include "shell/page_bridge.hpp"
#include "shell/sandbox.hpp"
#include "shell/save_dialog.hpp"
#include "shell/single_instance.hpp"
#include "shell/web_context.hpp"
#include "update/update_glue.hpp"

namespace quorvale {
namespace {

[[noreturn]] void fatal(const std::string& message) {
  log_error_line(message);
  std::_Exit(1);
}

// --version and --help are answered before anything else: they must work without a display and
// must never start the game or raise a running one.
void answer_command_line(const std::vector<std::string>& args, const BuildSettings& build) {
  std::string text;
  switch (command_line_action(args)) {
    case CommandLineAction::Run:
      return;
    case CommandLineAction::PrintVersion:
      text = version_text(build.name, build.version);
      break;
    case CommandLineAction::PrintHelp:
      text = help_text(args.empty() ? std::string("quorvale") : args[0], build.name, build.version);
      break;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

// The log file that a player can send: lines of the last runs, kept beside standard error.
void open_log(const BuildSettings& build) {
  if (auto path = resolve_log_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), build.identifier)) {
    open_process_log(*path);
  }
  log_note("start: " + std::string(build.name) + " " + std::string(build.version));
}

// Everything the running application holds; it lives until the process ends. The configuration
// is read once, before the main loop, and every part refers to this one copy.
struct App {
  App(const BuildSettings& b, AppCfg c, HostEnvironment h)
      : build(b), cfg(std::move(c)), host(std::move(h)) {}
  const BuildSettings& build;
  const AppCfg cfg;
  // The player's environment and folder for what the program starts (lib/host_env.hpp).
  const HostEnvironment host;
  shell::GObjectPtr<WebKitWebContext> context;
  std::unique_ptr<Desk> desk;
  std::unique_ptr<shell::MainWindow> window;
  std::unique_ptr<bridge::Actions> actions;
  Rendering rendering = Rendering::Default;
  std::optional<shell::SandboxTrial> sandbox_trial;  // started with the process, read by setup()
  TroublePage trouble;
  // What holds the window's outside openings back; the download hooks spend its player actions.
  std::shared_ptr<policy::Brakes> brakes = std::make_shared<policy::Brakes>();
  // The window's navigations, noted by the navigation policy: for downloads and failed loads.
  std::shared_ptr<policy::NavigationJournal> navigations = std::make_shared<policy::NavigationJournal>();
  ProtocolNote protocol_note{
      protocol_note_path(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"), build.identifier)};
};

// Screen readers and application switchers name the program after its accessibility root, whose
// name GTK 3 takes from the program name on every request; but the program name must stay the
// identifier, which desktops match windows and their desktop entry by (WM_CLASS, Wayland's
// app id). So the root's class answers with the product's name instead: it has one instance.
void name_accessibility_root(std::string_view product) {
  static std::string name;
  name = product;
  AtkObject* root = atk_get_root();
  if (!root) return;
  ATK_OBJECT_GET_CLASS(root)->get_name = [](AtkObject*) -> const gchar* { return name.c_str(); };
}

// What closing the window does for the state, for the other ways the program ends.
void save_state_if_open(App& a) {
  if (a.desk && a.window && a.window->alive()) save_window_state(*a.desk, *a.window);
}

// `token`: the later instance's activation token, empty when it had none. A compositor that
// prevents focus stealing raises the window only for a request that carries it.
void focus_existing_window(App& a, const std::string& token) {
  shell::MainWindow* w = a.window.get();
  if (!w || !w->alive()) return;
  if (!token.empty()) w->use_activation_token(token);
  w->unminimize();
  w->show();
  w->focus();
}

// The shared state, from window.json in the configuration directory.
Status load_desk(App& a) {
  auto config_dir =
      resolve_config_dir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), a.build.identifier);
  if (!config_dir) return Error{"cannot resolve the configuration directory: no home directory"};
  std::filesystem::path state_path = *config_dir / "window.json";
  WinState state =
      load_window_state(state_path, a.cfg.window.minWidth, a.cfg.window.minHeight, shell::monitors());
  a.desk = std::make_unique<Desk>(state_path, std::move(state));
  return Ok{};
}

// What every page of the window gets: the bridge to the commands, then the glue script.
shell::GObjectPtr<WebKitUserContentManager> page_content(App& a) {
  const std::string token = product_token(a.cfg.uaToken, a.build.version);
  const bool probe = probe_mode_on();
  const std::uint64_t probe_ms = probe_delay_ms(env_text("QUORVALE_PROBE_MS"));
  const std::string glue = build_glue_script(a.cfg.hosts, token, probe, probe_ms);

  shell::GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge's handler reaches the commands through App, which outlives every page.
  shell::install_page_bridge(content.get(), [&a](const shell::BridgeCall& call) {
    if (!a.actions) return shell::BridgeAnswer::reject("not ready");
    if (call.command == bridge::command_name(bridge::Command::desk_boot)) trace_mark("desk-boot-received");
    return bridge::handle_call(*a.actions, call);
  });
  shell::add_top_frame_script(content.get(), glue.c_str());
  if (trace_on()) trace_page_marks(content.get());
  return content;
}

// The window as it was left: the remembered size and position, else the configured size,
// centred. It starts on the launcher page.
shell::WindowOptions window_options(const App& a, const WinState& state) {
  shell::WindowOptions options;
  options.hardware_acceleration = a.rendering != Rendering::Safe;
  options.title = a.cfg.name;
  options.width = state.width && state.height ? *state.width : a.cfg.window.width;
  options.height = state.width && state.height ? *state.height : a.cfg.window.height;
  options.min_width = a.cfg.window.minWidth;
  options.min_height = a.cfg.window.minHeight;
  if (state.x && state.y) {
    options.x = state.x;
    options.y = state.y;
  }
  options.background = parse_background(a.cfg.window.background);
  options.user_agent = compose_user_agent(a.cfg.uaToken, a.build.version);
  // The installed icon is named after the application id, like the desktop entry.
  options.icon_name = std::string(a.build.identifier);
  options.icon_png = shell::read_asset(static_cast<GResource*>(a.build.web_resource()), "/icon.png");
  return options;
}

// The desktop's URL opener, starting the browser in the player's environment.
std::function<void(const std::string&)> browser_opener(const App& a) {
  return [host = &a.host](const std::string& url) { shell::open_with_default_handler(url, *host); };
}

// Which addresses load in the window and which open outside, and the title of game pages.
void attach_navigation(App& a) {
  shell::MainWindow& window = *a.window;
  policy::attach_web_hooks(window.web_view(),
                           policy::WebHooks{a.cfg, a.brakes, a.navigations, browser_opener(a),
                                            [&window](const std::string& url) { window.navigate(url); },
                                            [&a](std::string_view url) { return a.trouble.refuses(url); }});
  window.on_load = [&a](const std::string& uri, bool finished) {
    if (finished) set_start_stage(StartStage::running);
    a.trouble.page_loading(uri);
    on_page_load(*a.desk, a.cfg, *a.window, uri);
    if (finished) a.protocol_note.page_loaded(*a.window, a.cfg.start, uri);
  };
}

// Downloads that the player's click started, through the save dialog in the interface language.
void attach_downloads(App& a) {
  policy::attach_download_hooks(
      a.context.get(), a.window->web_view(),
      [&a](const std::string& name, std::function<void(std::optional<std::string>)> answer) {
        const std::string lang = a.desk->state.copy().lang;
        const policy::SaveDialogTexts& t =
            in_language(lang, policy::kThaiSaveDialog, policy::kEnglishSaveDialog);
        shell::ask_where_to_save(a.window->alive() ? a.window->gtk_window() : nullptr, name,
                                 {std::string(t.title), std::string(t.save), std::string(t.cancel)},
                                 std::move(answer));
      },
      a.brakes, a.navigations);
}

// The commands and the menu's actions, acting on the window.
void create_commands(App& a) {
  a.actions = std::unique_ptr<bridge::Actions>(new bridge::Actions{
      *a.desk, *a.window, a.cfg, a.build, bridge::AccessRules(a.build.game_patterns),
      std::string(a.build.presence_config_text), browser_opener(a), [] { shell::event_loop().quit(); },
      [&a] { a.brakes->hand_over.launcher_loading(); }});
}

// Maximised or full screen as remembered (or as the preference asks), then the menu.
void show_window(App& a, const WinState& state) {
  shell::MainWindow& window = *a.window;
  // The size and place the window opens with, before it is maximised or made full screen: the
  // window to come back to. Without it a start in full screen (the first start) that quits in
  // full screen would save no geometry, and the next start would not restore full screen.
  record_normal_geometry(*a.desk, window);
  if (state.maximized) window.maximize();
  if (state.fullscreen || state.startFull) window.set_fullscreen(true);
  window.show();
  bridge::build_menu(*a.actions);
  record_normal_geometry(*a.desk, window);
  trace_mark("window-shown");
}

void start_update_check(App& a) {
  // Unless QUORVALE_UPDATE is "0" or the build has no self-update; the update's restart saves
  // the window state as a close would.
  update::UpdateHost host{a.desk.get(), [&a] { return a.window ? a.window->gtk_window() : nullptr; },
                          [&a] { save_state_if_open(a); }};
  update::start_update_check(a.build, a.cfg, std::move(host));
}

// The player's moves of the window and the shortcuts; closing the window ends the program. The
// trouble page stands in for an ended web process or a failed load.
void connect_window_handlers(App& a) {
  a.window->on_event = [&a](shell::WindowEvent event) {
    on_window_event(*a.desk, *a.window, event);
    if (event == shell::WindowEvent::Destroyed) shell::event_loop().quit();
  };
  a.window->on_key = [&a](GdkEventKey* key) { return bridge::handle_accelerator(*a.actions, key); };
  a.trouble.attach(*a.window, *a.desk, a.rendering, *a.navigations,
                   [&a] { bridge::reload_game(*a.actions); });
}

// A logout or `kill` ends the program like closing its window, so the window state is kept.
void end_on_termination_signals(App& a) {
  for (int signum : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        signum,
        [](gpointer data) -> gboolean {
          at_c_boundary("a termination signal", [&] { save_state_if_open(*static_cast<App*>(data)); });
          shell::event_loop().quit();
          return G_SOURCE_REMOVE;
        },
        &a);
  }
}

// Builds and connects every part, in this order. Fails only where start-up cannot go on; the
// caller turns that into the fatal message.
Status setup(App& a) {
  presence::presence_start(a.build.presence_config_text);
  if (Status s = load_desk(a); !s) return s;
  const WinState state = a.desk->state.copy();
  a.context = shell::create_web_context(
      std::string(a.build.identifier), static_cast<GResource*>(a.build.web_resource()),
      std::string(a.build.content_security_policy), confine_web_process(*a.sandbox_trial, a.build.identifier),
      trace_on() ? &trace_served : std::function<void(std::string_view)>(),
      [&a](std::string_view path, std::string_view uri) { return a.trouble.admit(path, uri); });
  trace_mark("web-context-ready");
  set_start_stage(StartStage::web_context);
  auto content = page_content(a);
  // The view first, empty; every hook on it; only then its first page.
  a.window = std::make_unique<shell::MainWindow>(a.context.get(), content.get(), window_options(a, state));
  if (trace_on()) trace_loads(a.window->web_view());
  attach_downloads(a);
  attach_navigation(a);
  attach_engine_ui(*a.window, *a.desk, a.cfg);
  create_commands(a);
  connect_window_handlers(a);
  set_start_stage(StartStage::first_page);
  a.brakes->hand_over.launcher_loading();
  a.window->start(launcher_url());
  a.protocol_note.open_early_connections(*a.window, a.cfg.start);
  show_window(a, state);
  set_start_stage(StartStage::window_shown);
  start_update_check(a);
  end_on_termination_signals(a);
  trace_mark("setup-done");
  set_start_stage(StartStage::set_up);
  return Ok{};
}

}  // namespace

int run_application(int argc, char** argv, const BuildSettings& build) {
  trace_mark("process-start");
  std::vector<std::string> args(argv, argv + argc);
  answer_command_line(args, build);
  open_log(build);
  install_fatal_signal_lines();
  shell::install_log_writer(args, process_entries());
  auto cfg = parse_app_config(build.app_config_text);
  if (!cfg) fatal(cfg.error().message);
  // Before anything changes the environment.
  static App instance(build, std::move(cfg).value(), HostEnvironment::from_process());
  instance.rendering = choose_rendering_at_start();
  instance.sandbox_trial.emplace(shell::SandboxTrial::start());

  g_set_prgname(std::string(build.identifier).c_str());
  g_set_application_name(std::string(build.name).c_str());
  // Read before GTK starts: GDK takes the startup id out of the environment when it opens the
  // display.
  const std::string token = activation_token_from_env(env_text);
  if (!gtk_init_check(&argc, &argv)) fatal("Failed to initialize gtk backend!");
  name_accessibility_root(build.name);
  trace_mark("gtk-ready");
  set_start_stage(StartStage::gtk_ready);

  auto guard = shell::SingleInstance::acquire(build.identifier, args, token, instance.host.working_folder(),
                                              [](std::vector<std::string>, std::string, std::string token) {
                                                focus_existing_window(instance, token);
                                              });
  if (!guard) fatal("error while running Quorvale: " + guard.error().message);
  trace_mark("single-instance-answer");
  if (!*guard) return 0;  // the running instance has our arguments
  set_start_stage(StartStage::single_instance);

  update::prepare_relaunch(args, build.identifier, instance.host);
  shell::event_loop().run([] {
    if (Status s = setup(instance); !s) fatal("Failed to setup app: " + s.error().message);
  });
  // The presence worker and the update task are never joined; ending here, without static
  // destructors, keeps them from touching state that is being torn down.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace quorvale
