#include "shell/sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "lib/host_env.hpp"

extern char** environ;

namespace quorvale::shell {
namespace {

bool executable(std::string_view path) { return ::access(std::string(path).c_str(), X_OK) == 0; }

}  // namespace

SandboxTrial SandboxTrial::start() {
  SandboxTrial trial;
  const char* off = std::getenv(kSandboxOffVariable);
  trial.found_.switched_off = off && *off;
  trial.found_.bwrap_present = executable(kBwrapPath);
  trial.found_.proxy_present = executable(kDbusProxyPath);
  if (trial.found_.switched_off || !trial.found_.bwrap_present || !trial.found_.proxy_present) return trial;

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
