#include "update/core/package/package_kind.hpp"

#include <algorithm>

namespace quorvale::update {
namespace {

// The section's name is written here only (an attribute takes no constant) and in the stamping
// script. Not const, so that the compiler reads the bytes from the section at run time instead
// of folding the initial "none" into the code; `used` keeps it in the executable.
__attribute__((section(".qv_package_kind"), used,
               aligned(1))) char package_kind_marker[kPackageKindMarkerSize] = "QV_PACKAGE_KIND=none";

static_assert(sizeof("QV_PACKAGE_KIND=none") <= kPackageKindMarkerSize);

}  // namespace

PackageKind parse_package_kind_marker(std::span<const char> marker) {
  const std::string_view bytes(marker.data(), marker.size());
  if (!bytes.starts_with(kPackageKindPrefix)) return PackageKind::None;
  const std::string_view rest = bytes.substr(kPackageKindPrefix.size());
  const std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return PackageKind::None;
  return package_kind_from_name(rest.substr(0, end));
}

PackageKind running_package_kind() {
  // A volatile read: the bytes are whatever the packaging step wrote into the file.
  char copy[kPackageKindMarkerSize];
  const volatile char* src = package_kind_marker;
  std::copy(src, src + kPackageKindMarkerSize, copy);
  return parse_package_kind_marker(copy);
}

}  // namespace quorvale::update
