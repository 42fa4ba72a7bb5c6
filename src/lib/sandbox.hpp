#pragma once
// Whether the web process can run inside WebKit's bubblewrap sandbox on this machine. WebKit
// starts bwrap and xdg-dbus-proxy by these absolute paths (fixed when it was built) and aborts
// the whole program when it cannot, and a bwrap that cannot make its namespaces (user namespaces
// refused, as for unconfined programs on Ubuntu 24.04) ends every web process at once. So both
// are checked, and bwrap is tried once, before the first web process; without them the web
// process runs unconfined, and the log says why.
//
// The proxy needs a Unix socket of its own in the runtime folder, whose address must fit in a
// socket address: with a longer path the proxy binds a socket under another name (or none), bwrap
// cannot find it for the web process, and WebKit aborts just the same. So that is checked too.
// What cannot be known beforehand (a bwrap or proxy that fails only for the web process) ends in
// one of WebKit's fatal launch errors; the program then starts again once, without the sandbox.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

inline constexpr std::string_view kBwrapPath = "/usr/bin/bwrap";
inline constexpr std::string_view kDbusProxyPath = "/usr/bin/xdg-dbus-proxy";
// The player's own switch, which WebKit honours whatever we ask of it.
inline constexpr const char* kSandboxOffVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
// Set only for the program's own restart after the sandboxed web process could not be started:
// why it could not. Read and removed at start, so no child and no later start inherits it.
inline constexpr const char* kSandboxFailedVariable = "QUORVALE_SANDBOX_FAILED";

// Where WebKit makes the proxies' sockets: this folder in the runtime folder (GLib's
// g_get_user_runtime_dir, which is the cache folder where XDG_RUNTIME_DIR is unset), then a
// name from a template: "bus-proxy-XXXXXX" for the session bus, and this one, a byte longer,
// for the accessibility bus, which WebKit proxies whether or not a screen reader runs.
inline constexpr std::string_view kProxySocketFolder = "webkitgtk";
inline constexpr std::string_view kProxySocketTemplate = "a11y-proxy-XXXXXX";

// The path of the longer proxy socket for `runtime_dir`, joined as GLib joins file names.
std::string proxy_socket_path(std::string_view runtime_dir);
// Whether `path` fits in a Unix socket address, with the terminating zero that bind needs.
bool fits_socket_address(std::string_view path);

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
  std::string runtime_dir;   // the runtime folder that WebKit will use
  // Why no socket can be made in the proxy's folder there; none when one can (or when that was
  // not tried, its path being too long already).
  std::optional<std::string> runtime_dir_problem;
  // The fatal launch error of the sandboxed web process that the previous run of this process
  // restarted after (kSandboxFailedVariable).
  std::optional<std::string> failed_before;
};

struct SandboxChoice {
  bool on = false;
  std::string reason;  // why it is off; empty when on
};

SandboxChoice choose_sandbox(const SandboxFindings& found);

// The log line: "sandbox: on", or "sandbox: off (<reason>)".
std::string sandbox_log_line(const SandboxChoice& choice);

// Whether a fatal GLib message is WebKit failing to start a process in the sandbox: bwrap or the
// proxy ended before the process could report, or could not be started or set up.
bool is_sandboxed_launch_failure(std::string_view message);

// The environment to start again without the sandbox: `started_with` (the process's environment
// as it started) with kSandboxFailedVariable set to the reason, the failure's first line.
std::vector<std::string> restart_environment(const std::vector<std::string>& started_with,
                                             std::string_view failure);

// The AppDir that `exe` (the running program's path, /proc/self/exe) belongs to: the folder that
// holds usr/bin/<program>. None for any other layout. Its files (the bundled web process, its
// libraries and plugins) must be seen inside the sandbox.
std::optional<std::string> app_dir_of(std::string_view exe);

}  // namespace quorvale
