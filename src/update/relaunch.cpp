/*
 * Works out which file a restart should start and its command line: a non-empty APPIMAGE path
 * remembered at start wins over the resolved /proc/self/exe.
 */
#include "update/relaunch.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "update/fs_util.hpp"

namespace quorvale::update {

Result<std::string> resolved_executable_path() {
  std::unique_ptr<char, decltype(&std::free)> p(realpath("/proc/self/exe", nullptr), &std::free);
  if (!p) return Error{os_error_text(errno)};
  return std::string(p.get());
}

Result<std::string> program_path(const std::optional<std::string>& appimage_at_start) {
  if (appimage_at_start && !appimage_at_start->empty()) return *appimage_at_start;
  return resolved_executable_path();
}

RelaunchCommand relaunch_command(const std::string& path, const std::vector<std::string>& process_argv) {
  RelaunchCommand cmd{path, {path}};
  // The old arguments after argv[0] follow the path: path /p with {"old", "-x"} gives {"/p",
  // "-x"}.
  if (process_argv.size() > 1) cmd.argv.insert(cmd.argv.end(), process_argv.begin() + 1, process_argv.end());
  return cmd;
}

}  // namespace quorvale::update
