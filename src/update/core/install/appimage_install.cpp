#include "update/core/install/appimage_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "lib/file_descriptor.hpp"
#include "update/core/install/exit_hold.hpp"
#include "update/core/install/temp_location.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

UpdateError io_error(std::string text) { return UpdateError{UpdateErrorKind::Io, std::move(text)}; }

// The first location on the install path's file system where a private directory can be made:
// only there can the finished file be renamed over the install path.
UpdateResult<std::string> staging_dir(dev_t device, const std::vector<std::string>& locations) {
  std::optional<std::string> last_error;
  for (const auto& loc : locations) {
    struct stat st {};
    if (stat(loc.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device) continue;
    auto dir = make_private_dir(loc, "quorvale-update-");
    if (dir) return *dir;
    last_error = dir.error().message;
  }
  if (last_error) return io_error(*last_error);
  return UpdateError{UpdateErrorKind::NoSameMountTemp, std::string(text::kNoSameMountTemp)};
}

Status copy_file(int from, int to) {
  std::vector<char> buf(64 * 1024);
  for (off_t at = 0;;) {
    ssize_t n = pread(from, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{os_error_text(errno)};
    if (n == 0) return Ok{};
    if (int err = write_all(to, buf.data(), static_cast<std::size_t>(n))) return Error{os_error_text(err)};
    at += n;
  }
}

// Flushes a folder's entries (a rename in it) to the disk.
Status sync_directory(const std::string& dir) {
  Fd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return Error{os_error_text(errno)};
  if (fsync(folder.get()) != 0) return Error{os_error_text(errno)};
  return Ok{};
}

}  // namespace

UpdateStatus replace_appimage(const VerifiedPackage& verified, const std::string& install_path,
                              const std::vector<std::string>& locations) {
  const PackageFormat format = verified.format();
  if (format != PackageFormat::Elf && format != PackageFormat::TarGz) {
    return UpdateError{UpdateErrorKind::BadPackageFormat, std::string(text::kBadPackageFormat)};
  }
  auto package = verified.open_read_only();
  if (!package) return io_error(package.error().message);

  struct stat current {};
  if (stat(install_path.c_str(), &current) != 0) return io_error(os_error_text(errno));
  auto dir = staging_dir(current.st_dev, locations);
  if (!dir) return dir.error();
  TempDirGuard guard(*dir);
  const std::string staged = *dir + "/new.AppImage";

  // From the first byte written until the rename is on disk, the process's exit waits.
  ExitHold hold;
  Fd out(open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return io_error(os_error_text(errno));
  if (format == PackageFormat::TarGz) {
    auto found = extract_appimage_from_targz(package->get(), out.get());
    if (!found) return io_error(found.error().message);
    if (!*found) {
      return UpdateError{UpdateErrorKind::NoAppImageInArchive, std::string(text::kNoAppImageInArchive)};
    }
  } else if (auto copied = copy_file(package->get(), out.get()); !copied) {
    return io_error(copied.error().message);
  }
  // The old file's permission bits, for an archive too: an entry stored 0644 would otherwise
  // leave a program that cannot start.
  if (fchmod(out.get(), current.st_mode & 07777) != 0) return io_error(os_error_text(errno));
  // The data must be on disk before the name points at it, or a crash could leave an empty file.
  if (fsync(out.get()) != 0) return io_error(os_error_text(errno));
  if (auto closed = out.close(); !closed) return io_error(closed.error().message);
  if (std::rename(staged.c_str(), install_path.c_str()) != 0) return io_error(os_error_text(errno));
  // The new name itself survives a power cut only once the folder is flushed. The new program
  // is in place already, so a folder that cannot be flushed (some FUSE file systems) is no
  // failure of the install.
  (void)sync_directory(parent_directory(install_path));
  return Ok{};
}

}  // namespace quorvale::update
