#include "update/core/install/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "lib/fd_write.hpp"
#include "update/core/install/fs_util.hpp"

namespace quorvale::update {
namespace {

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ProcessOutcome PosixProcessRunner::run(const ProcessRequest& request) {
  ProcessOutcome outcome;
  if (request.argv.empty()) return outcome;
  // A socket pair instead of a pipe for standard input: a child that ends without reading
  // (sudo with cached credentials) must not kill us with SIGPIPE; send() can say MSG_NOSIGNAL.
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (request.stdinText && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return outcome;
  if (request.captureStdout && pipe2(out, O_CLOEXEC) != 0) {
    close_fd(in[0]);
    close_fd(in[1]);
    return outcome;
  }
  FileActions fa;
  if (in[0] >= 0) {
    posix_spawn_file_actions_adddup2(fa.get(), in[0], STDIN_FILENO);
  } else if (request.stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(fa.get(), request.stdinFd, STDIN_FILENO);
  }
  if (out[1] >= 0) posix_spawn_file_actions_adddup2(fa.get(), out[1], STDOUT_FILENO);
  auto argv = c_entries(request.argv);
  const auto env = host_.child_entries();
  auto envp = c_entries(env);
  pid_t pid = -1;
  // PATH is looked up in our environment (AppRun leaves it as the player had it); an absolute
  // argv[0] is taken as it is.
  int rc = posix_spawnp(&pid, argv[0], fa.get(), nullptr, argv.data(), envp.data());
  close_fd(in[0]);
  close_fd(out[1]);
  if (rc != 0) {
    close_fd(in[1]);
    close_fd(out[0]);
    return outcome;
  }
  outcome.started = true;

  if (in[1] >= 0) {
    shutdown(in[1], SHUT_RD);
    // A child that stops reading early is its own business: what it got is all it gets.
    const std::string& text = *request.stdinText;
    (void)quorvale::write_all(in[1], text.data(), text.size(), FdKind::socket);
    close_fd(in[1]);
  }
  if (out[0] >= 0) {
    char buf[4096];
    while (true) {
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.stdoutText.append(buf, static_cast<std::size_t>(n));
    }
    close_fd(out[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return outcome;
  }
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

Status spawn_detached(const std::string& path, const std::vector<std::string>& argv,
                      const HostEnvironment& host) {
  auto args = c_entries(argv);
  const auto env = host.child_entries();
  auto envp = c_entries(env);
  pid_t pid = -1;
  int rc = -1;
  if (host.working_folder()) {
    // The new version starts where the player started this one: a relaunched AppImage must not
    // sit in the old image's folder, which goes away when this process ends.
    FileActions fa;
    posix_spawn_file_actions_addchdir_np(fa.get(), host.working_folder()->c_str());
    rc = posix_spawn(&pid, path.c_str(), fa.get(), nullptr, args.data(), envp.data());
  }
  // A folder that went away meanwhile must not cost the player the new version: then it starts
  // where this one is.
  if (rc != 0) rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), envp.data());
  if (rc != 0) return Error{os_error_text(rc)};
  return Ok{};
}

}  // namespace quorvale::update
