#include "update/core/install/temp_location.hpp"

#include <cstdlib>

#include "lib/env.hpp"
#include "update/core/install/fs_util.hpp"

namespace quorvale::update {
namespace {

// Only absolute paths are used: a relative one would depend on whatever folder the program
// happens to run in, and the new program is renamed from there over the install path.
bool absolute(const std::optional<std::string>& v) { return v && !v->empty() && v->front() == '/'; }

}  // namespace

InstallEnv install_env_from_process() {
  return InstallEnv{env_path("TMPDIR"), env_path("XDG_CACHE_HOME"), env_path("HOME")};
}

std::vector<std::string> temp_locations(const InstallEnv& env, const std::string& install_path) {
  std::vector<std::string> out;
  out.push_back(absolute(env.tmpdir) ? *env.tmpdir : "/tmp");
  // The XDG rules ignore a relative cache directory too.
  if (absolute(env.xdgCacheHome)) {
    out.push_back(*env.xdgCacheHome);
  } else if (absolute(env.home)) {
    out.push_back(*env.home + "/.cache");
  }
  if (!install_path.empty() && install_path.front() == '/') out.push_back(parent_directory(install_path));
  return out;
}

}  // namespace quorvale::update
