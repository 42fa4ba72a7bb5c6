/*
 * Starts a child with posix_spawnp and later reaps it with waitpid. The file actions place the
 * three standard streams, close every higher descriptor and change the working folder before the
 * program runs. FileActions owns the action list, so every return path destroys it.
 */
#include "lib/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "lib/file_descriptor.hpp"
#include "lib/host_env.hpp"

extern char** environ;

namespace quorvale {
namespace {

// Pairs init with destroy; copying is deleted so that one list is never destroyed twice.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

}  // namespace

Result<pid_t> spawn_child(const ChildLaunch& launch) {
  if (launch.argv.empty()) return Error{os_error_text(EINVAL)};
  FileActions actions;
  const ChildStream* streams[] = {&launch.in, &launch.out, &launch.err};
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
    const ChildStream& s = *streams[target];
    // Null opens /dev/null, read-only for stdin and write-only for the other two; inherited adds
    // no action, so the child keeps this process's descriptor of that number.
    if (s.is_null()) {
      posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null",
                                       target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    } else if (!s.is_inherited()) {
      posix_spawn_file_actions_adddup2(actions.get(), s.fd(), target);
    }
  }
  // Queued after the dup2 actions, so the streams just placed on 0 to 2 survive while every
  // descriptor from 3 up is closed.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (launch.folder) posix_spawn_file_actions_addchdir_np(actions.get(), launch.folder->c_str());

  auto argv = c_entries(launch.argv);
  std::vector<char*> envp;
  if (launch.env) envp = c_entries(*launch.env);
  pid_t pid = -1;
  // PATH is looked up in this process's environment, not the child's; an absolute program is
  // taken as it is.
  const int rc = posix_spawnp(&pid, launch.program.c_str(), actions.get(), nullptr, argv.data(),
                              launch.env ? envp.data() : environ);
  if (rc != 0) return Error{os_error_text(rc)};
  return pid;
}

std::optional<int> wait_child(pid_t pid) {
  int status = 0;
  // A wait interrupted by a signal is retried; any other error gives no status.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

}  // namespace quorvale
