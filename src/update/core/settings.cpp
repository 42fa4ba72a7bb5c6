/*
 * Maps package kinds to and from their names and derives the feed platform keys for this machine.
 */
#include "update/core/settings.hpp"

namespace quorvale::update {

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::AppImage:
      return "appimage";
    case PackageKind::Deb:
      return "deb";
    case PackageKind::Rpm:
      return "rpm";
    case PackageKind::None:
      break;
  }
  return "";
}

std::string_view bundle_type(PackageKind kind) {
  return kind == PackageKind::None ? std::string_view("unknown") : package_kind_name(kind);
}

PackageKind package_kind_from_name(std::string_view name) {
  // None is left out of the search, so the empty string, None's name, reaches None only by falling
  // through the loop.
  for (PackageKind k : {PackageKind::AppImage, PackageKind::Deb, PackageKind::Rpm}) {
    if (name == package_kind_name(k)) return k;
  }
  return PackageKind::None;
}

std::vector<std::string> platform_keys(PackageKind kind) {
  const std::string base = std::string(kOsName) + "-" + std::string(kArchName);
  std::vector<std::string> keys;
  // On x86_64 as a deb this gives "linux-x86_64-deb" and then "linux-x86_64"; None gives only
  // "linux-x86_64".
  if (kind != PackageKind::None) keys.push_back(base + "-" + std::string(package_kind_name(kind)));
  keys.push_back(base);
  return keys;
}

}  // namespace quorvale::update
