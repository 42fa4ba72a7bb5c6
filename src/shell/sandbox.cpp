#include "shell/sandbox.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "lib/child_process.hpp"
#include "lib/env.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

bool executable(std::string_view path) { return ::access(std::string(path).c_str(), X_OK) == 0; }

// Whether the proxy can make its socket where WebKit will ask it to: its folder made as WebKit
// makes it, then a socket bound and removed there under a name of its own. None when it can.
std::optional<std::string> socket_problem(const std::string& runtime_dir) {
  const GCharPtr folder(
      g_build_filename(runtime_dir.c_str(), std::string(kProxySocketFolder).c_str(), nullptr));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0)
    return std::string("cannot create its folder: ") + g_strerror(errno);
  // A unique free name, the file that reserved it removed for the socket.
  const GCharPtr path(g_build_filename(folder.get(), "probe-XXXXXX", nullptr));
  if (Fd reserved(g_mkstemp(path.get())); reserved.get() < 0)
    return std::string("cannot write in its folder: ") + g_strerror(errno);
  ::unlink(path.get());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path.get());
  if (length >= sizeof address.sun_path) return std::nullopt;  // the path's length is judged apart
  std::memcpy(address.sun_path, path.get(), length + 1);
  const Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return std::nullopt;  // nothing to do with the folder
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::string("cannot hold a socket: ") + g_strerror(errno);
  ::unlink(path.get());
  return std::nullopt;
}

}  // namespace

SandboxTrial SandboxTrial::start() {
  SandboxTrial trial;
  // Both are read by the bytes rule (set and not empty): the switch is the player's, and the
  // reason is shown in the log as it came.
  trial.found_.switched_off = env_path(kSandboxOffVariable).has_value();
  // Only the restart itself is meant: no child, no later start may inherit it. This is still
  // the one thread, so the environment can change.
  if (auto failed = env_path(kSandboxFailedVariable)) {
    trial.found_.failed_before = std::move(failed);
    ::unsetenv(kSandboxFailedVariable);
  }
  trial.found_.bwrap_present = executable(kBwrapPath);
  trial.found_.proxy_present = executable(kDbusProxyPath);
  if (trial.found_.switched_off || trial.found_.failed_before || !trial.found_.bwrap_present ||
      !trial.found_.proxy_present)
    return trial;

  auto errors = make_pipe();
  if (!errors) return trial;
  const Result<pid_t> pid = spawn_child(ChildLaunch{.program = std::string(kBwrapPath),
                                                    .argv = bwrap_trial_argv(),
                                                    .in = ChildStream::null(),
                                                    .out = ChildStream::null(),
                                                    .err = ChildStream::from(errors->write.get())});
  // Ours closed, so that bwrap's end is the pipe's last writer and its closing marks the end.
  errors->write.reset();
  if (!pid) return trial;
  trial.pid_ = *pid;
  trial.errors_ = std::move(errors->read);
  return trial;
}

SandboxFindings SandboxTrial::finish() {
  if (pid_ < 0) return found_;
  // bwrap's standard error closes when it ends; what it says before that is its reason.
  const auto deadline = std::chrono::steady_clock::now() + kTrialLimit;
  std::string said;
  bool ended = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{errors_.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = ::read(errors_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    ended = n <= 0;
    if (n > 0 && said.size() < 4096) said.append(buf, static_cast<std::size_t>(n));
  }
  errors_.reset();
  // Its standard error closed: it has ended or is ending. Otherwise it hangs, and a sandbox that
  // depends on it is no sandbox to rely on.
  if (!ended) ::kill(pid_, SIGKILL);
  const std::optional<int> status = wait_child(std::exchange(pid_, -1));
  if (ended) found_.trial_status = status;
  found_.trial_errors = std::move(said);
  if (found_.trial_status == 0) {
    // The same folder as WebKit's: GLib reads it once per process.
    found_.runtime_dir = g_get_user_runtime_dir();
    if (fits_socket_address(proxy_socket_path(found_.runtime_dir)))
      found_.runtime_dir_problem = socket_problem(found_.runtime_dir);
  }
  return found_;
}

SandboxTrial::SandboxTrial(SandboxTrial&& other) noexcept
    : found_(std::move(other.found_)),
      pid_(std::exchange(other.pid_, -1)),
      errors_(std::move(other.errors_)) {}

}  // namespace quorvale::shell
