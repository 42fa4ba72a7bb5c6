/*
 * Small POSIX helpers for the installers that report failures as text built from errno.
 * make_private_dir makes an owner-only folder from a mkdtemp template. read_prefix and write_all
 * loop until the whole amount is moved. sync_directory flushes a folder's entries. Fd owns one
 * descriptor and closes it once. remove_flat_dir empties a folder one level deep and removes it,
 * and TempDirGuard calls it on destruction.
 */
#include "update/core/install/fs_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/fd_write.hpp"

namespace quorvale::update {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string parent_directory(const std::string& path) {
  // Examples: "/opt/game/app" gives "/opt/game", "/app" gives "/", "app" gives ".".
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::string> make_private_dir(const std::string& location, const std::string& prefix) {
  std::string tmpl = location;
  if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
  tmpl += prefix + "XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return Error{os_error_text(errno)};
  std::string dir(buf.data());
  // mkdtemp already uses 0700; say so explicitly rather than rely on it.
  if (chmod(dir.c_str(), 0700) != 0) {
    // errno is saved first because rmdir may overwrite it.
    int err = errno;
    rmdir(dir.c_str());
    return Error{os_error_text(err)};
  }
  return dir;
}

Status write_all(int fd, const void* bytes, std::size_t size) {
  if (int err = quorvale::write_all(fd, bytes, size)) return Error{os_error_text(err)};
  return Ok{};
}

Result<std::vector<std::uint8_t>> read_prefix(int fd, std::size_t limit) {
  std::vector<std::uint8_t> out(limit);
  std::size_t got = 0;
  while (got < limit) {
    // pread at offset `got` reads from byte 0 whatever the descriptor's position, and leaves that
    // position unchanged.
    ssize_t n = pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Shrinks to what was read, so a 100-byte file with limit 4096 gives 100 bytes.
  out.resize(got);
  return out;
}

Status sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  int rc = fsync(fd);
  // Captured before close, which may change errno.
  int err = errno;
  close(fd);
  if (rc != 0) return Error{os_error_text(err)};
  return Ok{};
}

Status Fd::close() {
  // fd_ becomes -1 before the close, so the destructor never closes it a second time, even when
  // close fails.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Error{os_error_text(errno)};
  return Ok{};
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void remove_flat_dir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // Only entries are unlinked, so a subfolder makes the rmdir below fail, silently.
      unlink((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace quorvale::update
