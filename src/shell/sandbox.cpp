#include "shell/sandbox.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "lib/host_env.hpp"
#include "shell/gobj.hpp"

extern char** environ;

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
  const int reserved = g_mkstemp(path.get());
  if (reserved < 0) return std::string("cannot write in its folder: ") + g_strerror(errno);
  ::close(reserved);
  ::unlink(path.get());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path.get());
  if (length >= sizeof address.sun_path) return std::nullopt;  // the path's length is judged apart
  std::memcpy(address.sun_path, path.get(), length + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;  // nothing to do with the folder
  std::optional<std::string> problem;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    problem = std::string("cannot hold a socket: ") + g_strerror(errno);
  else
    ::unlink(path.get());
  ::close(fd);
  return problem;
}

}  // namespace

SandboxTrial SandboxTrial::start() {
  SandboxTrial trial;
  const char* off = std::getenv(kSandboxOffVariable);
  trial.found_.switched_off = off && *off;
  // Only the restart itself is meant: no child, no later start may inherit it. This is still
  // the one thread, so the environment can change.
  if (const char* failed = std::getenv(kSandboxFailedVariable); failed && *failed) {
    trial.found_.failed_before = failed;
    ::unsetenv(kSandboxFailedVariable);
  }
  trial.found_.bwrap_present = executable(kBwrapPath);
  trial.found_.proxy_present = executable(kDbusProxyPath);
  if (trial.found_.switched_off || trial.found_.failed_before || !trial.found_.bwrap_present ||
      !trial.found_.proxy_present)
    return trial;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return trial;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  const std::vector<std::string> argv = bwrap_trial_argv();
  std::vector<char*> c_argv = c_entries(argv);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return trial;
  }
  trial.pid_ = pid;
  trial.errors_ = pipe_fds[0];
  return trial;
}

SandboxFindings SandboxTrial::finish() {
  if (pid_ < 0) return found_;
  // bwrap's standard error closes when it ends; what it says before that is its reason.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::string said;
  bool ended = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{errors_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = ::read(errors_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    ended = n <= 0;
    if (n > 0 && said.size() < 4096) said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(std::exchange(errors_, -1));
  // Its standard error closed: it has ended or is ending. Otherwise it hangs, and a sandbox that
  // depends on it is no sandbox to rely on.
  if (!ended) ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (ended && WIFEXITED(status)) found_.trial_status = WEXITSTATUS(status);
  pid_ = -1;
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
      errors_(std::exchange(other.errors_, -1)) {}

SandboxTrial::~SandboxTrial() {
  if (errors_ >= 0) ::close(errors_);
}

}  // namespace quorvale::shell
