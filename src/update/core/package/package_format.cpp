/*
 * Recognizes a downloaded package by its leading bytes and, for AppImage installations, copies the
 * AppImage out of a gzip-compressed tar. accepted_format() picks the is_* tests that fit the
 * installation kind; each test requires a minimum length before comparing a fixed prefix.
 * extract_appimage_from_targz() reads the archive through the libarchive functions from
 * archive_lib(), rewinding the input first so that a descriptor that was already read can be
 * passed in.
 */
#include "update/core/package/package_format.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/file_descriptor.hpp"
#include "update/core/libraries.hpp"

namespace quorvale::update {
namespace {

// Compares byte by byte, turning each prefix char into an unsigned byte so that prefix bytes above
// 0x7F match too; a span shorter than the prefix is false rather than read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool has_appimage_extension(std::string_view path) {
  // Takes the last path component. For "dir/Game.AppImage" the name is "Game.AppImage", the dot is
  // at 4 and the extension matches; "dir/.AppImage" has its dot at 0 and does not match.
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "AppImage";
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_lib().read_free(a); }
};

}  // namespace

bool is_deb(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 20 && starts_with(bytes, "!<arch>\ndebian-binary");
}
bool is_rpm(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 96 && starts_with(bytes, "\xED\xAB\xEE\xDB");
}
bool is_elf(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 52 && starts_with(bytes,
                                          "\x7F"
                                          "ELF");
}
bool is_gzip(std::span<const std::uint8_t> bytes) { return starts_with(bytes, "\x1F\x8B\x08"); }

std::optional<PackageFormat> accepted_format(PackageKind kind, std::span<const std::uint8_t> bytes) {
  switch (kind) {
    case PackageKind::Deb:
      return is_deb(bytes) ? std::optional(PackageFormat::Deb) : std::nullopt;
    case PackageKind::Rpm:
      return is_rpm(bytes) ? std::optional(PackageFormat::Rpm) : std::nullopt;
    case PackageKind::AppImage:
    case PackageKind::None:
      if (is_elf(bytes)) return PackageFormat::Elf;
      if (is_gzip(bytes)) return PackageFormat::TarGz;
      return std::nullopt;
  }
  return std::nullopt;
}

Result<bool> extract_appimage_from_targz(int in_fd, int out_fd) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_lib().read_new());
  if (!a) return Error{"out of memory"};
  auto archive_error = [&]() -> Error {
    const char* why = archive_lib().error_string(a.get());
    return Error{why ? why : "cannot read the archive"};
  };
  archive_lib().read_support_filter_gzip(a.get());
  archive_lib().read_support_format_tar(a.get());
  archive_lib().read_support_format_gnutar(a.get());
  // Rewinds because the caller's descriptor may sit at any offset, and libarchive reads on from
  // the descriptor's current position.
  if (lseek(in_fd, 0, SEEK_SET) != 0) return Error{os_error_text(errno)};
  if (archive_lib().read_open_fd(a.get(), in_fd, 64 * 1024) != ARCHIVE_OK) return archive_error();
  archive_entry* entry = nullptr;
  while (true) {
    int r = archive_lib().read_next_header(a.get(), &entry);
    // Reaching the end with no matching entry is the false result, not an error; a header read
    // that only warns (ARCHIVE_WARN) still goes on to the entry.
    if (r == ARCHIVE_EOF) return false;
    if (r < ARCHIVE_WARN) return archive_error();
    const char* path = archive_lib().entry_pathname(entry);
    // Entries that are not regular files, and regular files without the AppImage extension, are
    // passed over without reading their data.
    if (!path || archive_lib().entry_filetype(entry) != AE_IFREG || !has_appimage_extension(path)) continue;
    std::vector<char> buf(64 * 1024);
    while (true) {
      la_ssize_t n = archive_lib().read_data(a.get(), buf.data(), buf.size());
      if (n < 0) return archive_error();
      // A zero read ends the first matching entry, so only that entry is copied, even when later
      // entries would match as well.
      if (n == 0) return true;
      if (int err = write_all(out_fd, buf.data(), static_cast<std::size_t>(n)))
        return Error{os_error_text(err)};
    }
  }
}

}  // namespace quorvale::update
