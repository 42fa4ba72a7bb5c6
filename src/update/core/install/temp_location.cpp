#include "update/core/install/temp_location.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "lib/env.hpp"
#include "lib/file_descriptor.hpp"

namespace quorvale::update {
namespace {

// Only absolute paths are used: a relative one would depend on whatever folder the program
// happens to run in, and the new program is renamed from there over the install path.
bool absolute(const std::optional<std::string>& v) { return v && !v->empty() && v->front() == '/'; }

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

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

std::string parent_directory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::string> make_private_dir(const std::string& location, const std::string& prefix) {
  std::string tmpl = location;
  if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
  tmpl += prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return Error{os_error_text(errno)};
  std::string dir(buf.data());
  // mkdtemp already uses 0700; say so explicitly rather than rely on it.
  if (chmod(dir.c_str(), 0700) != 0) {
    int err = errno;
    rmdir(dir.c_str());
    return Error{os_error_text(err)};
  }
  return dir;
}

TempDirGuard::~TempDirGuard() {
  // Errors are ignored: nothing is left to tell, and the folder is private.
  if (std::unique_ptr<DIR, DirCloser> d(opendir(dir_.c_str())); d) {
    while (dirent* e = readdir(d.get())) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      unlink((dir_ + "/" + name).c_str());
    }
  }
  rmdir(dir_.c_str());
}

}  // namespace quorvale::update
