#include "update/core/package/sealed_package.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quorvale::update {
namespace {

// Writing, shrinking and growing are each a way to change the bytes; without the last seal
// another open could still add a seal of its own but never remove these.
constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

bool fully_sealed(int fd) {
  int seals = fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & kSeals) == kSeals;
}

}  // namespace

Result<SealedPackage> SealedPackage::create() {
  int fd = memfd_create("quorvale-package", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return Error{os_error_text(errno)};
  return SealedPackage(Fd(fd));
}

Status SealedPackage::append(const void* bytes, std::size_t size) {
  if (int err = write_all(fd_.get(), bytes, size)) return Error{os_error_text(err)};
  return Ok{};
}

Status SealedPackage::seal() {
  if (fcntl(fd_.get(), F_ADD_SEALS, kSeals) != 0) return Error{os_error_text(errno)};
  return Ok{};
}

Result<Fd> SealedPackage::open_read_only() const {
  if (!fully_sealed(fd_.get())) return Error{"the package is not sealed"};
  // Reopening through /proc gives a description of its own (offset 0, read-only) of the same
  // memory file; a child that reads its standard input moves no offset of ours.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  return Fd(fd);
}

}  // namespace quorvale::update
