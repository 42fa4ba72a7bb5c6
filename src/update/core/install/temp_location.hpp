#pragma once
// Where the installers may put temporary files, in order of preference.

#include <optional>
#include <string>
#include <vector>

namespace quorvale::update {

// The environment values the locations depend on; an empty value counts as unset.
struct InstallEnv {
  std::optional<std::string> tmpdir;        // TMPDIR
  std::optional<std::string> xdgCacheHome;  // XDG_CACHE_HOME
  std::optional<std::string> home;          // HOME
};

InstallEnv install_env_from_process();

// The system's temporary directory (TMPDIR if absolute, else /tmp), the user's cache directory
// (XDG_CACHE_HOME if absolute, else ~/.cache when HOME is absolute) and the directory holding
// the install path (when that is absolute). Every location returned is absolute.
std::vector<std::string> temp_locations(const InstallEnv& env, const std::string& install_path);

}  // namespace quorvale::update
