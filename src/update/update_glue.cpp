#include "update/update_glue.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "shell/dialogs.hpp"
#include "shell/event_loop.hpp"
#include "shell/main_thread.hpp"
#include "shell/single_instance.hpp"
#include "update/consent.hpp"
#include "update/http_curl.hpp"
#include "update/install.hpp"
#include "update/package_kind.hpp"
#include "update/process.hpp"
#include "update/relaunch.hpp"
#include "update/task.hpp"

namespace quorvale::update {
namespace {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !g_utf8_validate(v, -1, nullptr)) return std::nullopt;
  return std::string(v);
}

// What the exit hook needs; written before the loop runs, read after it has ended.
struct RelaunchState {
  std::optional<std::string> appimage;
  std::vector<std::string> argv;
  std::string busName;
  std::atomic<bool> requested{false};
};

RelaunchState& relaunch_state() {
  static RelaunchState* state = new RelaunchState();  // never destroyed: the update thread may outlive main()
  return *state;
}

void release_bus_name(const std::string& name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name.c_str()),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
}

void on_loop_ended() {
  RelaunchState& s = relaunch_state();
  if (!s.requested.load()) return;
  release_bus_name(s.busName);
  auto path = program_path(s.appimage);
  if (!path) return;
  RelaunchCommand cmd = relaunch_command(*path, s.argv);
  (void)spawn_detached(cmd.path, cmd.argv);  // nothing to tell anyone if it fails: we are leaving
}

[[noreturn]] void wait_forever() {
  std::promise<void> never;
  never.get_future().wait();
  std::abort();  // unreachable: the promise is never set
}

class AppPorts : public UpdatePorts {
 public:
  AppPorts(const BuildSettings& build, UpdateHost host, PackageKind kind, std::string install_path)
      : host_(std::move(host)),
        http_(CurlOptions{updater_user_agent(build.version), std::nullopt}),
        pubkey_(build.update_pubkey),
        kind_(kind),
        installPath_(std::move(install_path)) {}

  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

  std::optional<std::string> feed_override() override { return env_text("QUORVALE_UPDATE_FEED"); }

  HttpTransport& http() override { return http_; }

  void log(const std::string& line) override {
    // One write per line: unbuffered stderr would otherwise let another writer between the
    // text and its line feed.
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

  std::string language() override {
    // Read on the main thread, which alone decides when Desk goes away.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    shell::run_on_main(
        [desk = host_.desk, answer] { answer->set_value(desk ? desk->state.lock()->lang : std::string()); });
    return future.get();
  }

  std::optional<std::string> ask(const UpdateDialog& dialog) override {
    auto answer = std::make_shared<std::promise<shell::DialogAnswer>>();
    auto future = answer->get_future();
    shell::show_message_dialog(to_shell(dialog), host_.parent_window,
                               [answer](shell::DialogAnswer a) { answer->set_value(std::move(a)); });
    try {
      return future.get();
    } catch (const std::future_error&) {
      return std::nullopt;  // the dialog went away without answering
    }
  }

  void notify(const UpdateDialog& dialog) override {
    shell::show_message_dialog(to_shell(dialog), host_.parent_window, {});
  }

  UpdateStatus install(const PendingUpdate& update) override {
    PosixProcessRunner runner;
    Installer installer{http_, runner, pubkey_, installPath_, kind_, install_env_from_process()};
    return download_and_install(update, installer);
  }

  void restart() override {
    relaunch_state().requested.store(true);
    shell::run_on_main([before_exit = host_.before_exit] {
      if (before_exit) before_exit();
      shell::event_loop().quit();
    });
    wait_forever();
  }

 private:
  static shell::MessageDialog to_shell(const UpdateDialog& d) {
    return shell::MessageDialog{
        d.kind == DialogKind::Warning ? shell::MessageKind::Warning : shell::MessageKind::Information,
        d.title, d.message, d.buttons};
  }

  UpdateHost host_;
  CurlTransport http_;
  std::string pubkey_;
  PackageKind kind_;
  std::string installPath_;
};

}  // namespace

void prepare_relaunch(std::vector<std::string> argv, std::string_view identifier) {
  RelaunchState& s = relaunch_state();
  s.appimage = env_text("APPIMAGE");
  s.argv = std::move(argv);
  s.busName = shell::single_instance_bus_name(identifier);
  shell::event_loop().set_exit_hook(&on_loop_ended);
}

void start_update_check(const BuildSettings& build, const AppCfg& cfg, UpdateHost host) {
  UpdateTaskInputs inputs;
  inputs.currentVersion = std::string(build.version);
  inputs.settings.endpoints = {std::string(build.update_endpoint)};
  inputs.settings.pubkey = std::string(build.update_pubkey);
  inputs.kind = running_package_kind();
  inputs.programPath = program_path(relaunch_state().appimage);
  inputs.domain = site_domain(cfg.start);
  auto ports = std::make_unique<AppPorts>(build, std::move(host), inputs.kind,
                                          inputs.programPath ? *inputs.programPath : std::string());
  std::thread([inputs = std::move(inputs), ports = std::move(ports)] {
    try {
      run_update_flow(inputs, *ports);
    } catch (...) {
      // An update that goes wrong must never take the game down with it.
    }
  }).detach();
}

}  // namespace quorvale::update
