/*
 * Wraps POSIX descriptor calls: errno text, closing an owned Fd, full writes, bounded reads, and
 * pipes and socket pairs. The pipes and socket pairs are made close-on-exec, so an exec'd child
 * does not inherit them.
 */
#include "lib/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvale {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Status Fd::close() {
  // fd_ is cleared before close, so the Fd never keeps a closed descriptor, even when close fails.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Error{os_error_text(errno)};
  return Ok{};
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int write_all(int fd, const void* data, std::size_t size, FdKind kind) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = kind == FdKind::socket ? ::send(fd, p, size, MSG_NOSIGNAL) : ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

Result<std::vector<std::uint8_t>> read_prefix(int fd, std::size_t limit) {
  std::vector<std::uint8_t> out(limit);
  std::size_t got = 0;
  while (got < limit) {
    // pread reads at offset got without moving the file position, so the descriptor's offset stays
    // as it was.
    ssize_t n = ::pread(fd, out.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    // End of file stops the loop early, and the vector shrinks to the bytes read: a 10-byte file
    // with limit 64 gives 10 bytes.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

Result<PipeEnds> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error{os_error_text(errno)};
  return PipeEnds{Fd(fds[0]), Fd(fds[1])};
}

Result<std::pair<Fd, Fd>> make_socket_pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Error{os_error_text(errno)};
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

}  // namespace quorvale
