#include "lib/sandbox.hpp"

#include <sys/un.h>

#include <array>

#include "lib/text.hpp"

namespace quorvale {

std::vector<std::string> bwrap_trial_argv() {
  return {std::string(kBwrapPath),
          "--ro-bind",
          "/",
          "/",
          "--dev",
          "/dev",
          "--proc",
          "/proc",
          "--unshare-uts",
          "--unshare-ipc",
          "--unshare-pid",
          "--unshare-net",
          "--die-with-parent",
          "true"};
}

std::string proxy_socket_path(std::string_view runtime_dir) {
  // g_build_filename drops the separators at the joins, so a trailing one adds nothing.
  while (runtime_dir.size() > 1 && runtime_dir.back() == '/') runtime_dir.remove_suffix(1);
  std::string path(runtime_dir);
  if (path != "/") path += '/';
  path += kProxySocketFolder;
  path += '/';
  path += kProxySocketTemplate;
  return path;
}

bool fits_socket_address(std::string_view path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

SandboxChoice choose_sandbox(const SandboxFindings& found) {
  if (found.switched_off) return {false, std::string(kSandboxOffVariable) + " is set"};
  if (found.failed_before) {
    std::string reason = "the sandboxed web process could not be started";
    if (const std::string said = first_line_for_log(*found.failed_before); !said.empty())
      reason += ": " + said;
    return {false, reason};
  }
  if (!found.bwrap_present) return {false, std::string(kBwrapPath) + " is not installed"};
  if (!found.proxy_present) return {false, std::string(kDbusProxyPath) + " is not installed"};
  if (!found.trial_status) return {false, "bwrap could not be run"};
  if (*found.trial_status != 0) {
    std::string reason = "bwrap cannot make its namespaces";
    if (const std::string said = first_line_for_log(found.trial_errors); !said.empty()) reason += ": " + said;
    return {false, reason};
  }
  if (const std::string socket = proxy_socket_path(found.runtime_dir); !fits_socket_address(socket)) {
    return {false, "the runtime folder's path is too long for WebKit's D-Bus proxy sockets (" +
                       std::to_string(socket.size()) + " bytes with a socket's name, at most " +
                       std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + "): " + found.runtime_dir};
  }
  if (found.runtime_dir_problem) {
    const std::string socket = proxy_socket_path(found.runtime_dir);
    return {false, "WebKit's D-Bus proxy sockets cannot be made in " + socket.substr(0, socket.rfind('/')) +
                       ": " + *found.runtime_dir_problem};
  }
  return {true, {}};
}

std::string sandbox_log_line(const SandboxChoice& choice) {
  return choice.on ? "sandbox: on" : "sandbox: off (" + choice.reason + ")";
}

bool is_sandboxed_launch_failure(std::string_view message) {
  // WebKitGTK's own texts for the launch of a sandboxed process (bwrap, then the process
  // reporting its id through a socket) and of the proxy that bwrap runs beside it.
  static constexpr std::array<std::string_view, 7> kStarts = {
      "readPIDFromPeer:",                        // bwrap or the process ended before reporting
      "Failed to read pid from child process",   // the same, in the reading callback
      "Unable to spawn a new child process:",    // bwrap itself could not be started
      "Failed to create pid socket wrapper:",    //
      "Failed to start dbus proxy:",             // bwrap for the proxy could not be started
      "Failed to fully launch dbus-proxy:",      // the proxy ended before it was ready
      "Failed to make syncfds for dbus-proxy:",  //
  };
  for (std::string_view start : kStarts)
    if (message.starts_with(start)) return true;
  return false;
}

std::vector<std::string> restart_environment(const std::vector<std::string>& started_with,
                                             std::string_view failure) {
  const std::string prefix = std::string(kSandboxFailedVariable) + "=";
  std::vector<std::string> out;
  for (const std::string& entry : started_with)
    if (!entry.starts_with(prefix)) out.push_back(entry);
  std::string reason = first_line_for_log(failure);
  // An empty value would read as no failure at all.
  out.push_back(prefix + (reason.empty() ? "unknown" : reason));
  return out;
}

std::optional<std::string> app_dir_of(std::string_view exe) {
  constexpr std::string_view kBin = "/usr/bin/";
  const auto slash = exe.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == exe.size()) return std::nullopt;
  const std::string_view dir = exe.substr(0, slash + 1);
  if (dir.size() <= kBin.size() || !dir.ends_with(kBin)) return std::nullopt;
  return std::string(dir.substr(0, dir.size() - kBin.size()));
}

}  // namespace quorvale
