#include "update/core/install/relaunch.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "lib/file_descriptor.hpp"

namespace quorvale::update {

Result<std::string> resolved_executable_path() {
  std::unique_ptr<char, decltype(&std::free)> p(realpath("/proc/self/exe", nullptr), &std::free);
  if (!p) return Error{os_error_text(errno)};
  return std::string(p.get());
}

Result<std::string> program_path(const std::optional<std::string>& appimage_at_start,
                                 const std::string& cwd) {
  if (appimage_at_start && !appimage_at_start->empty()) {
    const std::string& path = *appimage_at_start;
    if (path.front() == '/') return path;
    // The path goes to a package installer run as root and to the relaunch; a relative one
    // would depend on where those happen to run, and "-x" could read as an option.
    if (cwd.empty() || cwd.front() != '/')
      return Error{"APPIMAGE is relative and the working directory is unknown"};
    return (cwd.back() == '/' ? cwd : cwd + "/") + path;
  }
  return resolved_executable_path();
}

RelaunchCommand relaunch_command(const std::string& path, const std::vector<std::string>& process_argv) {
  RelaunchCommand cmd{path, {path}};
  if (process_argv.size() > 1) cmd.argv.insert(cmd.argv.end(), process_argv.begin() + 1, process_argv.end());
  return cmd;
}

}  // namespace quorvale::update
