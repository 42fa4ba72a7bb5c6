/*
 * Loops write or send until the whole buffer is written, moving past each partial write.
 */
#include "lib/fd_write.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quorvale {

int write_all(int fd, const void* data, std::size_t size, FdKind kind) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = kind == FdKind::socket ? ::send(fd, p, size, MSG_NOSIGNAL) : ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that returns zero would loop forever, so it ends with EIO.
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace quorvale
