#pragma once
// Small POSIX file helpers shared by the two installers. Failures carry the operating
// system's description of the error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace quorvale::update {

// "No such file or directory (os error 2)"
std::string os_error_text(int err);

// The directory that holds `path` ("." for a bare name).
std::string parent_directory(const std::string& path);

// Creates a directory with permissions 0700 named "<location>/<prefix>XXXXXX".
Result<std::string> make_private_dir(const std::string& location, const std::string& prefix);

// Writes all of `bytes` to `fd`, however the kernel splits the writes.
Status write_all(int fd, const void* bytes, std::size_t size);

// Up to `limit` bytes from the start of the file open as `fd`.
Result<std::vector<std::uint8_t>> read_prefix(int fd, std::size_t limit);

// Flushes a directory's entries (a rename in it) to the disk.
Status sync_directory(const std::string& dir);

// Removes a directory and the plain files directly inside it; errors are ignored.
void remove_flat_dir(const std::string& dir);

// An owned file descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Closes now, reporting the error that a deferred write may only show here.
  Status close();

 private:
  void reset();
  int fd_ = -1;
};

// Deletes a private directory when it goes out of scope, unless released.
class TempDirGuard {
 public:
  explicit TempDirGuard(std::string dir) : dir_(std::move(dir)) {}
  TempDirGuard(const TempDirGuard&) = delete;
  TempDirGuard& operator=(const TempDirGuard&) = delete;
  ~TempDirGuard() {
    if (!dir_.empty()) remove_flat_dir(dir_);
  }
  const std::string& path() const { return dir_; }
  void release() { dir_.clear(); }

 private:
  std::string dir_;
};

}  // namespace quorvale::update
