/*
 * Replaces an installed AppImage or bare executable by renaming the current file into a private
 * directory on the same file system, writing the new file at the install path, and renaming the
 * saved copy back if anything after that fails. The package is checked against the accepted
 * formats first. A tar.gz package supplies the AppImage found inside it, written with that entry's
 * own mode, while a bare package takes the current file's permission bits. The guard over the
 * backup directory is released only when restoring fails, so the saved copy then stays on disk.
 */
#include "update/appimage_install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "update/fs_util.hpp"
#include "update/package_format.hpp"
#include "update/texts.hpp"

namespace quorvale::update {
namespace {

UpdateError io_error(std::string text) { return UpdateError{UpdateErrorKind::Io, std::move(text)}; }

// The first location on the install path's file system where a private directory can be made.
UpdateResult<std::string> backup_dir(dev_t device, const std::vector<std::string>& locations) {
  std::optional<std::string> last_error;
  for (const auto& loc : locations) {
    struct stat st {};
    // Only an existing directory on the install path's device qualifies, because rename cannot
    // move a file across file systems; other locations are skipped without being recorded as
    // errors.
    if (stat(loc.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device) continue;
    auto dir = make_private_dir(loc, "quorvale-update-");
    if (dir) return *dir;
    // A failure to create the directory here moves on to the next location, and only the last such
    // message is kept.
    last_error = dir.error().message;
  }
  // A creation failure outranks NoSameMountTemp, which is reported only when no location was on
  // the device at all.
  if (last_error) return io_error(*last_error);
  return UpdateError{UpdateErrorKind::NoSameMountTemp, std::string(text::kNoSameMountTemp)};
}

}  // namespace

UpdateStatus replace_appimage(std::span<const std::uint8_t> package, const std::string& install_path,
                              const std::vector<std::string>& locations) {
  auto format = accepted_format(PackageKind::AppImage, package);
  if (!format) return UpdateError{UpdateErrorKind::BadPackageFormat, std::string(text::kBadPackageFormat)};

  struct stat current {};
  if (stat(install_path.c_str(), &current) != 0) return io_error(os_error_text(errno));
  auto dir = backup_dir(current.st_dev, locations);
  if (!dir) return dir.error();
  TempDirGuard guard(*dir);
  // Keeps the permission bits (rwx, setuid, setgid, sticky) and drops the file-type bits; for
  // example, st_mode 0100755 gives 0755.
  const unsigned mode = current.st_mode & 07777;
  const std::string saved = *dir + "/" + kSavedAppName;
  // From here on install_path no longer exists, so every failure below must go through roll_back.
  if (std::rename(install_path.c_str(), saved.c_str()) != 0) return io_error(os_error_text(errno));

  // Puts the saved file back. Should that fail too, the backup must outlive this call.
  auto roll_back = [&](UpdateError error) -> UpdateError {
    if (std::rename(saved.c_str(), install_path.c_str()) != 0) {
      guard.release();
      return io_error(os_error_text(errno) + "; the previous version is kept at " + saved);
    }
    return error;
  };

  if (*format == PackageFormat::TarGz) {
    auto entry = find_appimage_in_targz(package);
    if (!entry) return roll_back(io_error(entry.error().message));
    if (!*entry) {
      return roll_back(
          UpdateError{UpdateErrorKind::NoAppImageInArchive, std::string(text::kNoAppImageInArchive)});
    }
    if (auto w = write_new_file(install_path, (*entry)->data, (*entry)->mode); !w) {
      return roll_back(io_error(w.error().message));
    }
  } else if (auto w = write_new_file(install_path, package, mode); !w) {
    return roll_back(io_error(w.error().message));
  }
  return Done{};
}

}  // namespace quorvale::update
