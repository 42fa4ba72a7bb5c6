/*
 * Lists candidate directories for temporary update files, using TMPDIR, XDG_CACHE_HOME and HOME
 * read from the process environment; an empty variable counts as unset.
 */
#include "update/temp_location.hpp"

#include <cstdlib>

#include "update/fs_util.hpp"

namespace quorvale::update {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

bool set(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

InstallEnv install_env_from_process() {
  return InstallEnv{env_value("TMPDIR"), env_value("XDG_CACHE_HOME"), env_value("HOME")};
}

// Always three or two entries: TMPDIR or /tmp, then an absolute XDG_CACHE_HOME or else HOME plus
// "/.cache" (none if both are missing), then parent_directory(install_path).
std::vector<std::string> temp_locations(const InstallEnv& env, const std::string& install_path) {
  std::vector<std::string> out;
  out.push_back(set(env.tmpdir) ? *env.tmpdir : "/tmp");
  // The XDG rules ignore a relative cache directory.
  if (set(env.xdgCacheHome) && env.xdgCacheHome->front() == '/') {
    out.push_back(*env.xdgCacheHome);
  } else if (set(env.home)) {
    out.push_back(*env.home + "/.cache");
  }
  out.push_back(parent_directory(install_path));
  return out;
}

}  // namespace quorvale::update
