#pragma once
// File descriptors: owned so that every way out closes them, written whole however the kernel
// splits the writes, read from their start, and made in pairs for a child's standard streams.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace quorvale {

// The operating system's description of an errno value with its number, as the update log
// shows it: "No such file or directory (os error 2)".
std::string os_error_text(int err);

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
  // Closes now, whatever close says.
  void reset();

 private:
  int fd_ = -1;
};

// A socket is written with send(MSG_NOSIGNAL), so that a peer that went away gives EPIPE
// instead of a SIGPIPE that would end the process.
enum class FdKind { file, socket };

// Writes all `size` bytes, going on after a signal interrupts. Returns 0, or the errno of the
// failure (EIO for a write that makes no progress).
int write_all(int fd, const void* data, std::size_t size, FdKind kind = FdKind::file);

// Up to `limit` bytes from the start of the file open as `fd`, whatever its offset.
Result<std::vector<std::uint8_t>> read_prefix(int fd, std::size_t limit);

// The two ends of a pipe, both close-on-exec: what is written to `write` is read from `read`.
struct PipeEnds {
  Fd read;
  Fd write;
};
Result<PipeEnds> make_pipe();

// Two connected Unix stream sockets, both close-on-exec. Unlike a pipe's, a socket's writer can
// use FdKind::socket, so a reader that ends without reading costs no SIGPIPE.
Result<std::pair<Fd, Fd>> make_socket_pair();

}  // namespace quorvale
