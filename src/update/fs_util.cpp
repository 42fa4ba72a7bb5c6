/*
 * POSIX helpers for the update code: errno texts, path splitting, a private temporary directory, a
 * file written once and flushed to disk, and removal of a directory's files. Failures are reported
 * through os_error_text, except in removal, which ignores them.
 */
#include "update/fs_util.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvale::update {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Splits at the last slash: "a/b" gives "a", "/x" gives "/", "x" gives ".", and "a/b/" gives
// "a/b".
std::string parent_directory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::string> make_private_dir(const std::string& location, const std::string& prefix) {
  std::string tmpl = location;
  // mkdtemp fills the XXXXXX in place in a writable NUL-terminated buffer: "/tmp" with prefix "p-"
  // becomes "/tmp/p-XXXXXX".
  if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
  tmpl += prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return Error{os_error_text(errno)};
  std::string dir(buf.data());
  // mkdtemp already uses 0700; say so explicitly rather than rely on it.
  if (chmod(dir.c_str(), 0700) != 0) {
    // Saved first, because rmdir may overwrite errno.
    int err = errno;
    rmdir(dir.c_str());
    return Error{os_error_text(err)};
  }
  return dir;
}

Status write_new_file(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode) {
  // O_EXCL makes an existing path a failure. The file gets mode only after every byte is written,
  // and each failure after creation unlinks it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error{os_error_text(errno)};
  auto fail = [&](int err) {
    close(fd);
    unlink(path.c_str());
    return Error{os_error_text(err)};
  };
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop resumes at done; an interrupted call is
  // retried.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fchmod(fd, mode) != 0) return fail(errno);
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    int err = errno;
    unlink(path.c_str());
    return Error{os_error_text(err)};
  }
  return Ok{};
}

void remove_flat_dir(const std::string& dir) {
  // Only entries directly in dir are unlinked; rmdir is tried even when dir cannot be opened.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      unlink((dir + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace quorvale::update
