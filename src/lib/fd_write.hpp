#pragma once
// Writing a whole buffer to a file descriptor, however the kernel splits it.

#include <cstddef>

namespace quorvale {

// A socket is written with send(MSG_NOSIGNAL), so that a peer that went away gives EPIPE
// instead of a SIGPIPE that would end the process.
enum class FdKind { file, socket };

// Writes all `size` bytes, going on after a signal interrupts. Returns 0, or the errno of the
// failure (EIO for a write that makes no progress).
int write_all(int fd, const void* data, std::size_t size, FdKind kind = FdKind::file);

}  // namespace quorvale
