#pragma once
// What the installers are handed: a sealed package whose signature has been proven and whose
// format is one the installation accepts. Only verify_package makes one, so no installer can be
// given bytes that skipped a check, and none checks them again.

#include <string_view>

#include "lib/file_descriptor.hpp"
#include "lib/result.hpp"
#include "update/core/error.hpp"
#include "update/core/feed/check.hpp"
#include "update/core/package/package_format.hpp"
#include "update/core/package/sealed_package.hpp"
#include "update/core/settings.hpp"

namespace quorvale::update {

class VerifiedPackage;

// The signature first (signature.hpp), then the format among those accepted for `kind`
// (package_format.hpp): a correctly signed package of the wrong kind is refused too.
UpdateResult<VerifiedPackage> verify_package(SealedPackage package, const PendingUpdate& update,
                                             std::string_view pubkey, PackageKind kind);

class VerifiedPackage {
 public:
  PackageFormat format() const { return format_; }
  // A new read-only open of the verified bytes, at their start (SealedPackage::open_read_only).
  Result<Fd> open_read_only() const { return package_.open_read_only(); }

 private:
  friend UpdateResult<VerifiedPackage> verify_package(SealedPackage, const PendingUpdate&, std::string_view,
                                                      PackageKind);
  VerifiedPackage(SealedPackage package, PackageFormat format)
      : package_(std::move(package)), format_(format) {}
  SealedPackage package_;
  PackageFormat format_;
};

}  // namespace quorvale::update
