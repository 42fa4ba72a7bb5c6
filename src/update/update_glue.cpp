#include "update/update_glue.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "lib/env.hpp"
#include "lib/log_file.hpp"
#include "shell/dialogs.hpp"
#include "shell/event_loop.hpp"
#include "shell/main_thread.hpp"
#include "shell/progress_dialog.hpp"
#include "shell/single_instance.hpp"
#include "update/core/feed/consent.hpp"
#include "update/core/install/exit_hold.hpp"
#include "update/core/install/install.hpp"
#include "update/core/install/process.hpp"
#include "update/core/install/progress.hpp"
#include "update/core/install/relaunch.hpp"
#include "update/core/package/package_kind.hpp"
#include "update/core/update_flow.hpp"
#include "update/http_curl.hpp"

namespace quorvale::update {
namespace {

// The largest package downloaded (a build setting): a broken or hostile server cannot fill the disk.
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{QUORVALE_UPDATE_MAX_PACKAGE_MIB} * 1024 * 1024;

// What the exit hook needs; written before the loop runs, read after it has ended.
struct RelaunchState {
  // Resolved once at start: after an update has replaced the running file, /proc/self/exe
  // reads "... (deleted)" and could not name the program any more.
  Result<std::string> programPath = Error{"not prepared"};
  std::vector<std::string> argv;
  std::string identifier;  // the single-instance name to give up first
  HostEnvironment host;
  std::atomic<bool> requested{false};
};

RelaunchState& relaunch_state() {
  static RelaunchState* state = new RelaunchState();  // never destroyed: the update thread may outlive main()
  return *state;
}

void on_loop_ended() {
  // A close or SIGTERM while an update writes the program's file: let the write finish first.
  wait_for_exit_holds();
  RelaunchState& s = relaunch_state();
  if (!s.requested.load()) return;
  shell::release_single_instance(s.identifier);
  if (!s.programPath) return;
  RelaunchCommand cmd = relaunch_command(*s.programPath, s.argv);
  (void)spawn_detached(cmd.path, cmd.argv, s.host);  // nothing to tell anyone if it fails: we are leaving
}

// The progress window of one accepted update, from the download to the restart. It goes away
// with this object unless the install succeeded (then it stays until the process ends).
class ProgressWindow {
 public:
  ProgressWindow(std::function<GtkWindow*()> parent, std::string language)
      : parent_(std::move(parent)), language_(std::move(language)) {
    show(InstallProgress{});
  }
  ~ProgressWindow() {
    if (!keep_) shell::hide_progress();
  }
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Called for every piece of the download: the main thread hears only of visible changes.
  void show(const InstallProgress& p) {
    std::string text = progress_text(p, language_);
    auto fraction = progress_fraction(p);
    const int permille = fraction ? static_cast<int>(*fraction * 1000) : -1;
    if (text == lastText_ && permille == lastPermille_) return;
    lastText_ = text;
    lastPermille_ = permille;
    shell::show_progress(
        shell::ProgressView{update_text(UpdateTextKey::Title, language_), std::move(text), fraction},
        parent_);
  }
  void keep() { keep_ = true; }

 private:
  std::function<GtkWindow*()> parent_;
  std::string language_;
  std::string lastText_;
  int lastPermille_ = -2;
  bool keep_ = false;
};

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

  void log(const std::string& line) override { log_error_line(line); }

  std::string language() override {
    // Read on the main thread, which owns Desk (and alone decides when it goes away).
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    shell::run_on_main(
        [desk = host_.desk, answer] { answer->set_value(desk ? desk->state->lang : std::string()); });
    language_ = future.get();
    return language_;
  }

  std::optional<std::string> ask(const MessageDialog& dialog) override {
    auto answer = std::make_shared<std::promise<shell::DialogAnswer>>();
    auto future = answer->get_future();
    shell::show_message_dialog(dialog, host_.parent_window,
                               [answer](shell::DialogAnswer a) { answer->set_value(std::move(a)); });
    try {
      return future.get();
    } catch (const std::future_error&) {
      return std::nullopt;  // the dialog went away without answering
    }
  }

  void notify(const MessageDialog& dialog) override {
    shell::show_message_dialog(dialog, host_.parent_window, {});
  }

  UpdateStatus install(const PendingUpdate& update) override {
    // The question's language: the flow read it once, before asking.
    ProgressWindow progress(host_.parent_window, language_);
    PosixProcessRunner runner(relaunch_state().host);
    Installer installer{http_,
                        runner,
                        pubkey_,
                        installPath_,
                        kind_,
                        install_env_from_process(),
                        kMaxPackageBytes,
                        [&progress](const InstallProgress& p) { progress.show(p); }};
    UpdateStatus installed = download_and_install(update, installer);
    if (installed) progress.keep();  // until the restart
    return installed;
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
  UpdateHost host_;
  CurlTransport http_;
  std::string pubkey_;
  PackageKind kind_;
  std::string installPath_;
  std::string language_;  // as the flow read it for the question
};

}  // namespace

void prepare_relaunch(std::vector<std::string> argv, std::string_view identifier,
                      const HostEnvironment& host) {
  RelaunchState& s = relaunch_state();
  s.host = host;
  // A relative APPIMAGE names a file from where the player started us.
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  s.programPath = program_path(env_text("APPIMAGE"), host.working_folder().value_or(cwd ? cwd.get() : ""));
  s.argv = std::move(argv);
  s.identifier = std::string(identifier);
  shell::event_loop().set_exit_hook(&on_loop_ended);
}

void start_update_check(const BuildSettings& build, const AppCfg& cfg, UpdateHost host) {
  if (!update_check_enabled(env_text("QUORVALE_UPDATE"))) return;
  UpdateTaskInputs inputs;
  inputs.currentVersion = std::string(build.version);
  inputs.settings.endpoints = {std::string(build.update_endpoint)};
  inputs.settings.pubkey = std::string(build.update_pubkey);
  inputs.kind = running_package_kind();
  inputs.programPath = relaunch_state().programPath;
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
