/*
 * Builds a VerifiedPackage from a sealed package: the signature is checked first, then a fresh
 * read-only open supplies the first kFormatPrefixBytes bytes, whose format must be one accepted
 * for the installation kind.
 */
#include "update/core/package/verified_package.hpp"

#include "update/core/package/signature.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {

UpdateResult<VerifiedPackage> verify_package(SealedPackage package, const PendingUpdate& update,
                                             std::string_view pubkey, PackageKind kind) {
  if (auto verified = verify_signature(package, update, pubkey); !verified) return verified.error();
  auto prefix = [&]() -> Result<std::vector<std::uint8_t>> {
    auto in = package.open_read_only();
    if (!in) return in.error();
    return read_prefix(in->get(), kFormatPrefixBytes);
  }();
  // A failed open and a failed read both become Io errors.
  if (!prefix) return UpdateError{UpdateErrorKind::Io, prefix.error().message};
  auto format = accepted_format(kind, *prefix);
  if (!format) return UpdateError{UpdateErrorKind::BadPackageFormat, std::string(text::kBadPackageFormat)};
  return VerifiedPackage(std::move(package), *format);
}

}  // namespace quorvale::update
