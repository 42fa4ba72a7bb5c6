#pragma once
// Test helpers for the unit tests that touch real files: a private folder removed with the test,
// and a whole-file read.

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvale::test_support {

class TempDir {
 public:
  // mode: the folder's permission bits; 0700 as mkdtemp makes it unless a test needs a shared one.
  explicit TempDir(mode_t mode = 0700) {
    char tmpl[] = "/tmp/qv-unit-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = tmpl;
    if (mode != 0700) ::chmod(path_.c_str(), mode);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside, as text for argument vectors and C calls.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quorvale::test_support
