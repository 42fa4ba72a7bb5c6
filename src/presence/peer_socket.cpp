/*
 * Thin wrappers over socket options and a non-blocking read, each reporting failure as false.
 */
#include "presence/peer_socket.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace quorvale::presence {

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A failed call, or a credential record of the wrong size, counts as a different user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

bool set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // Splits the milliseconds: 2500 ms gives 2 s and 500000 µs.
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool discard_incoming(int fd) {
  char buf[4096];
  for (;;) {
    // MSG_DONTWAIT keeps this from blocking whatever the socket's own mode; the loop drains until
    // the kernel has nothing more. A return of 0 is the client's orderly close.
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // EAGAIN: nothing more for now. Any other error shows up at the next write.
    return true;
  }
}

}  // namespace quorvale::presence
