// A downloaded package before its installation: the format checks for each packaging kind and
// the search for the AppImage inside a .tar.gz (libarchive reads attacker-chosen bytes here,
// though only after the signature has been checked). The archive is read from a memory file and
// its AppImage written to /dev/null, as the installer streams it from and to files.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_input.hpp"
#include "update/core/package/package_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale::update;
  std::span<const std::uint8_t> bytes(data, size);
  for (PackageKind kind : {PackageKind::None, PackageKind::AppImage, PackageKind::Deb, PackageKind::Rpm}) {
    (void)accepted_format(kind, bytes);
  }
  static const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int in = ::memfd_create("package", MFD_CLOEXEC);
  if (in < 0) return 0;
  if (::write(in, data, size) == static_cast<ssize_t>(size) && ::lseek(in, 0, SEEK_SET) == 0) {
    (void)extract_appimage_from_targz(in, out);
  }
  ::close(in);
  return 0;
}
