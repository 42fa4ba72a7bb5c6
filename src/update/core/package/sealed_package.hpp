#pragma once
// The downloaded package, kept where no process of the player can change it between the
// signature check and the installation.
//
// Trust boundary: root's package manager runs what it is handed, and every process of the
// player (the web content's helpers included) runs as the same user as this one. A file in a
// temporary folder can be renamed over or rewritten by any of them while the password prompt is
// on screen, and /proc/<pid>/fd lets them reopen whatever this process holds open. So the bytes
// live in an anonymous memory file that has no name in any folder and is sealed before it is
// verified: once sealed, no open of it, ours or another's, can write, shrink or grow it, and the
// seals themselves can no longer be removed. Installers read only through opens made after the
// seals, so what was verified is what is installed.

#include <cstddef>

#include "lib/file_descriptor.hpp"
#include "lib/result.hpp"

namespace quorvale::update {

class SealedPackage {
 public:
  // An empty, still writable package.
  static Result<SealedPackage> create();

  // Appends to the end; fails once sealed.
  Status append(const void* bytes, std::size_t size);
  // From here on the bytes cannot change.
  Status seal();
  // A new read-only open of the sealed bytes, at their start and close-on-exec, independent of
  // every other open; an error while the package is not sealed.
  Result<Fd> open_read_only() const;

 private:
  explicit SealedPackage(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
};

}  // namespace quorvale::update
