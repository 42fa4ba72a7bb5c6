#pragma once
// Where the installers put temporary files: the candidate folders in order of preference, and a
// private folder made in one of them that goes away with its files unless it is kept.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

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

// The directory that holds `path` ("." for a bare name).
std::string parent_directory(const std::string& path);

// Creates a directory that only this user can enter, named "<location>/<prefix>XXXXXX", whatever
// the umask. Failures carry the operating system's description.
Result<std::string> make_private_dir(const std::string& location, const std::string& prefix);

// Removes a private directory and the plain files directly inside it when it goes out of scope.
class TempDirGuard {
 public:
  explicit TempDirGuard(std::string dir) : dir_(std::move(dir)) {}
  TempDirGuard(const TempDirGuard&) = delete;
  TempDirGuard& operator=(const TempDirGuard&) = delete;
  ~TempDirGuard();

 private:
  std::string dir_;
};

}  // namespace quorvale::update
