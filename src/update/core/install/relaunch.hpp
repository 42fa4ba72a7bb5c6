#pragma once
// What the exit hook needs to start the new version after an update: which file to run and
// with which arguments. The hook itself is the updater's (update_glue.cpp, prepare_relaunch),
// and the window shell's event loop runs it when the loop has ended.

#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace quorvale::update {

// The running executable, symbolic links resolved (/proc/self/exe).
Result<std::string> resolved_executable_path();

// The program's own file: APPIMAGE as it was at start (when set and not empty), else the
// resolved executable path. This is both the install path and the relaunch path, so it is
// always absolute: a relative APPIMAGE is taken from `cwd`, the working directory at start.
// Call it at start-up and keep the answer: once an update has replaced the running file,
// /proc/self/exe names a deleted file and can no longer be resolved.
Result<std::string> program_path(const std::optional<std::string>& appimage_at_start, const std::string& cwd);

struct RelaunchCommand {
  std::string path;
  std::vector<std::string> argv;  // argv[0] is `path`, then this process's arguments
};

// `process_argv` is this process's full argument vector; its program name is replaced.
RelaunchCommand relaunch_command(const std::string& path, const std::vector<std::string>& process_argv);

}  // namespace quorvale::update
