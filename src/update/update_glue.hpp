#pragma once
// The update task in the running application: its own thread, the real HTTPS client, the
// message dialogs on the main thread, and the restart through the event loop's exit hook.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/build_settings.hpp"
#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "lib/host_env.hpp"

namespace quorvale::update {

// Before the event loop runs: remembers APPIMAGE and the command line as they are at start,
// and installs the exit hook that starts the new version after an installed update.
// `identifier` names the single-instance bus name, which the hook gives up before the new
// process starts, so that the new process does not find the old one still holding it. The
// installers and the new version run in `host`'s environment, the new version in its folder.
void prepare_relaunch(std::vector<std::string> argv, std::string_view identifier,
                      const HostEnvironment& host);

struct UpdateHost {
  Desk* desk = nullptr;                       // the interface language
  std::function<GtkWindow*()> parent_window;  // the main window while it exists; main thread
  std::function<void()> before_exit;          // main thread, just before an update ends the loop
};

// Starts the check on a thread of its own, unless QUORVALE_UPDATE is exactly "0"; it never
// delays the caller and never keeps the process alive. `cfg` gives the game site's domain for
// the failure notice. A build without self-update does nothing here.
void start_update_check(const BuildSettings& build, const AppCfg& cfg, UpdateHost host);

}  // namespace quorvale::update
