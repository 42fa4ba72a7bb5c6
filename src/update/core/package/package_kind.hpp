#pragma once
// How the running program was packaged. The build leaves a fixed-size marker reading "none" in
// a section of its own (.qv_package_kind, named once, in package_kind.cpp); the packaging step
// rewrites that section with packaging/stamp-package-kind.sh, so one build serves as AppImage,
// deb, rpm or unpackaged program without recompiling.

#include <cstddef>
#include <span>
#include <string_view>

#include "update/core/settings.hpp"

namespace quorvale::update {

// The marker: this prefix, the kind's name, then NUL bytes up to kPackageKindMarkerSize.
inline constexpr std::string_view kPackageKindPrefix = "QV_PACKAGE_KIND=";
inline constexpr std::size_t kPackageKindMarkerSize = 32;

// Reads a marker. A marker without the prefix, without a NUL after the name, or naming
// anything but appimage, deb or rpm is None: a damaged stamp must never pick an installer.
PackageKind parse_package_kind_marker(std::span<const char> marker);

// The kind stamped into this executable.
PackageKind running_package_kind();

}  // namespace quorvale::update
