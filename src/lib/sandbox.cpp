#include "lib/sandbox.hpp"

#include "lib/text.hpp"

namespace quorvale {
namespace {

// bwrap's first line of complaint, fit for one log line: no control characters, not too long.
std::string first_line(std::string_view text) {
  text = trim(text);
  text = text.substr(0, text.find('\n'));
  std::string out;
  for (char c : text.substr(0, 200)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  return out;
}

}  // namespace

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

SandboxChoice choose_sandbox(const SandboxFindings& found) {
  if (found.switched_off) return {false, std::string(kSandboxOffVariable) + " is set"};
  if (!found.bwrap_present) return {false, std::string(kBwrapPath) + " is not installed"};
  if (!found.proxy_present) return {false, std::string(kDbusProxyPath) + " is not installed"};
  if (!found.trial_status) return {false, "bwrap could not be run"};
  if (*found.trial_status != 0) {
    std::string reason = "bwrap cannot make its namespaces";
    if (const std::string said = first_line(found.trial_errors); !said.empty()) reason += ": " + said;
    return {false, reason};
  }
  return {true, {}};
}

std::string sandbox_log_line(const SandboxChoice& choice) {
  return choice.on ? "sandbox: on" : "sandbox: off (" + choice.reason + ")";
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
