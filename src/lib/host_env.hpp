#pragma once
// The player's environment, as it was before the AppImage's start script changed it.
//
// AppRun points GIO, GdkPixbuf, GStreamer, GSettings and XDG_DATA_DIRS at the bundled modules
// and data, and changes into the AppDir's usr folder (the bundled WebKitGTK finds its helpers
// relative to it). The programs this one starts (the browser, pkexec, the new version after an
// update) must not inherit any of that: a browser would load our GIO modules, a relaunched
// AppImage would prefix XDG_DATA_DIRS twice and name files in an image no longer mounted. So
// AppRun records what it changed, in variables of its own:
//
//   QUORVALE_HOST_ENV          the names of the variables it set, separated by spaces
//   QUORVALE_HOST_ENV_<NAME>   the player's value of <NAME>; absent when <NAME> was unset
//   QUORVALE_HOST_CWD          the player's working folder
//
// Values are carried as environment values, so they may hold any byte but NUL. Nothing
// recorded (a program not started by AppRun) means the environment is the player's as it is.
// The record itself never reaches a child.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

class HostEnvironment {
 public:
  // One variable AppRun changed: the player's value, or none when the player had it unset.
  struct Restore {
    std::string name;
    std::optional<std::string> value;
  };

  // From "NAME=value" entries (this process's environment at start-up).
  static HostEnvironment from_entries(const std::vector<std::string>& entries);
  // From this process's environment. Read it once, before anything changes it.
  static HostEnvironment from_process();

  // The variables to put back as the player had them, in the order AppRun listed them.
  const std::vector<Restore>& restores() const { return restores_; }
  // The names of the record's own variables, which no child gets.
  const std::vector<std::string>& record_names() const { return recordNames_; }
  // The player's working folder when it was recorded and is absolute.
  const std::optional<std::string>& working_folder() const { return workingFolder_; }

  // A child's environment: `current` (this process's environment when the child starts, as
  // "NAME=value" entries) with the player's values put back and the record removed.
  std::vector<std::string> child_entries(const std::vector<std::string>& current) const;
  // The same for this process's environment as it is now.
  std::vector<std::string> child_entries() const;

 private:
  std::vector<Restore> restores_;
  std::vector<std::string> recordNames_;
  std::optional<std::string> workingFolder_;
};

// This process's environment as it is now, as "NAME=value" entries.
std::vector<std::string> process_entries();

// Entries as a NULL-terminated vector for execve-style calls; valid while `entries` lives.
std::vector<char*> c_entries(const std::vector<std::string>& entries);

}  // namespace quorvale
