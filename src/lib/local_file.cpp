#include "lib/local_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "lib/file_descriptor.hpp"

namespace quorvale {

Result<std::string> read_small_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting; O_NOCTTY keeps a
  // terminal from becoming ours. The type is checked on the open descriptor, so a file swapped
  // after a check by name cannot slip through.
  const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  const int fd = file.get();
  if (fd < 0) return Error{std::strerror(errno)};

  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error{std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) return Error{"file too large"};

  // The size may change while we read; one byte past the limit tells a file that grew.
  std::string out;
  out.resize(max_bytes + 1);
  std::size_t have = 0;
  while (have < out.size()) {
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > max_bytes) return Error{"file too large"};
  out.resize(have);
  return out;
}

namespace {

Status write_file(int fd, std::string_view content) {
  const int err = write_all(fd, content.data(), content.size());
  if (err == 0) return Ok{};
  return Error{std::strerror(err)};
}

std::string temp_name(const std::filesystem::path& path) {
  std::random_device rd;
  std::uniform_int_distribution<unsigned long long> dist;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%llx.tmp", dist(rd));
  return path.string() + suffix;
}

}  // namespace

Status replace_file_contents(const std::filesystem::path& path, std::string_view content) {
  const std::string tmp = temp_name(path);
  // Mode 0666 lets the process's umask decide, as for any file the program creates.
  if (Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)); fd.get() >= 0) {
    Status written = write_file(fd.get(), content);
    if (written && ::fsync(fd.get()) != 0) written = Error{std::strerror(errno)};
    // A deferred write error may show only when the file is closed.
    if (Status closed = fd.close(); !closed && written) written = closed;
    if (written && ::rename(tmp.c_str(), path.c_str()) != 0) written = Error{std::strerror(errno)};
    if (!written) ::unlink(tmp.c_str());
    return written;
  }
  // The folder refuses new files (but the file itself may still be writable).
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return Error{std::strerror(errno)};
  Status written = write_file(fd.get(), content);
  if (Status closed = fd.close(); !closed && written) written = closed;
  return written;
}

}  // namespace quorvale
