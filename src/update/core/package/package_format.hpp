#pragma once
// Which downloaded bytes count as a package for which kind of installation. Only the first
// bytes are looked at: the signature has already proven where the package came from; this
// guards against a correctly signed package of the wrong kind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "lib/result.hpp"
#include "update/core/settings.hpp"

namespace quorvale::update {

enum class PackageFormat { Deb, Rpm, Elf, TarGz };

bool is_deb(std::span<const std::uint8_t> bytes);
bool is_rpm(std::span<const std::uint8_t> bytes);
bool is_elf(std::span<const std::uint8_t> bytes);
bool is_gzip(std::span<const std::uint8_t> bytes);

// The format the bytes have among those accepted for `kind`, or none.
std::optional<PackageFormat> accepted_format(PackageKind kind, std::span<const std::uint8_t> bytes);

// How many leading bytes accepted_format() needs to decide.
inline constexpr std::size_t kFormatPrefixBytes = 128;

// Copies the first regular-file entry of the gzip-compressed tar archive read from `in_fd` whose
// file name has the extension "AppImage" to `out_fd`, piece by piece. False when the archive
// holds no such entry; an Error when it cannot be read or the copy cannot be written.
Result<bool> extract_appimage_from_targz(int in_fd, int out_fd);

}  // namespace quorvale::update
