#pragma once
// Which downloaded bytes count as a package for which kind of installation. Only the first
// bytes are looked at: the signature has already proven where the package came from; this
// guards against a correctly signed package of the wrong kind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "update/settings.hpp"

namespace quorvale::update {

enum class PackageFormat { Deb, Rpm, Elf, TarGz };

bool is_deb(std::span<const std::uint8_t> bytes);
bool is_rpm(std::span<const std::uint8_t> bytes);
bool is_elf(std::span<const std::uint8_t> bytes);
bool is_gzip(std::span<const std::uint8_t> bytes);

// The format the bytes have among those accepted for `kind`, or none.
std::optional<PackageFormat> accepted_format(PackageKind kind, std::span<const std::uint8_t> bytes);

struct ArchiveEntry {
  std::string name;  // path inside the archive
  std::vector<std::uint8_t> data;
  unsigned mode = 0;  // permission bits recorded in the archive
};

// The first regular-file entry of a gzip-compressed tar archive whose file name has the
// extension "AppImage". No value when the archive holds none; an Error when it cannot be read.
Result<std::optional<ArchiveEntry>> find_appimage_in_targz(std::span<const std::uint8_t> bytes);

}  // namespace quorvale::update
