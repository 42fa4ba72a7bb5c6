/*
 * Checks how the fixed-size package-kind stamp is read back into a PackageKind, and that a build
 * carrying no stamp reports None.
 */
#include "update/core/package/package_kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvale::update {
namespace {

// Pads the stamp with NULs to kPackageKindMarkerSize, as a real marker fills its whole buffer;
// longer text is cut to that size.
std::string marker(const std::string& body) {
  std::string m = body;
  m.resize(kPackageKindMarkerSize, '\0');
  return m;
}

TEST(PackageKindMarker, ReadsTheStampedKind) {
  struct Case {
    std::string bytes;
    PackageKind kind;
  };
  const Case cases[] = {
      {marker("QV_PACKAGE_KIND=appimage"), PackageKind::AppImage},
      {marker("QV_PACKAGE_KIND=deb"), PackageKind::Deb},
      {marker("QV_PACKAGE_KIND=rpm"), PackageKind::Rpm},
      {marker("QV_PACKAGE_KIND=none"), PackageKind::None},
      {marker("QV_PACKAGE_KIND="), PackageKind::None},
      // Damaged or foreign stamps pick no installer.
      {marker("QV_PACKAGE_KIND=Deb"), PackageKind::None},
      {marker("QV_PACKAGE_KIND=deb "), PackageKind::None},
      {marker("QV_PACKAGE_KIND=debx"), PackageKind::None},
      {marker("qv_package_kind=deb"), PackageKind::None},
      {marker("deb"), PackageKind::None},
      {std::string(kPackageKindMarkerSize, '\0'), PackageKind::None},
      // No NUL after the name: the marker was overwritten past its end.
      {std::string("QV_PACKAGE_KIND=rpm") + std::string(kPackageKindMarkerSize - 19, 'x'), PackageKind::None},
      {"QV_PACKAGE_KIND=rpm", PackageKind::None},
  };
  // The prefix QV_PACKAGE_KIND= plus rpm is 19 bytes, so the overwritten case fills the rest with
  // x and leaves no NUL. The bare 19-byte text, lacking marker()'s padding, is refused as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.c_str());
    EXPECT_EQ(parse_package_kind_marker(c.bytes), c.kind);
  }
}

TEST(PackageKindMarker, UnstampedBuildIsNone) { EXPECT_EQ(running_package_kind(), PackageKind::None); }

}  // namespace
}  // namespace quorvale::update
