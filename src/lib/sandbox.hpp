#pragma once
// Whether the web process can run inside WebKit's bubblewrap sandbox on this machine. WebKit
// starts bwrap and xdg-dbus-proxy by these absolute paths (fixed when it was built) and aborts
// the whole program when it cannot, and a bwrap that cannot make its namespaces (user namespaces
// refused, as for unconfined programs on Ubuntu 24.04) ends every web process at once. So both
// are checked, and bwrap is tried once, before the first web process; without them the game runs
// unconfined, as it did before, and the log says why.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

inline constexpr std::string_view kBwrapPath = "/usr/bin/bwrap";
inline constexpr std::string_view kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";
// The player's own switch, which WebKit honours whatever we ask of it.
inline constexpr const char* kSandboxOffVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// The trial run: the namespaces WebKit asks of bwrap for a web process (bwrap makes a user
// namespace of its own when it runs unprivileged), a fresh /proc in the new PID namespace, then
// `true`.
std::vector<std::string> bwrap_trial_argv();

// What was found before the first web process.
struct SandboxFindings {
  bool switched_off = false;  // kSandboxOffVariable set to a non-empty value
  bool bwrap_present = false;
  bool proxy_present = false;
  // The trial's exit status; none when it could not be started, was killed or took too long.
  std::optional<int> trial_status;
  std::string trial_errors;  // what bwrap wrote on standard error
};

struct SandboxChoice {
  bool on = false;
  std::string reason;  // why it is off; empty when on
};

SandboxChoice choose_sandbox(const SandboxFindings& found);

// The log line: "sandbox: on", or "sandbox: off (<reason>)".
std::string sandbox_log_line(const SandboxChoice& choice);

// The AppDir that `exe` (the running program's path, /proc/self/exe) belongs to: the folder that
// holds usr/bin/<program>. None for any other layout. Its files (the bundled web process, its
// libraries and plugins) must be seen inside the sandbox.
std::optional<std::string> app_dir_of(std::string_view exe);

}  // namespace quorvale
