#pragma once
// Proving a downloaded package authentic with a minisign signature. The signature and the
// public key arrive base64-encoded (the feed carries the whole .sig file that way, the build
// the whole .pub file).

#include <string_view>

#include "update/core/error.hpp"
#include "update/core/feed/check.hpp"
#include "update/core/package/sealed_package.hpp"

namespace quorvale::update {

// Success only when the sealed package was signed by `pubkey`'s secret key (both the signature
// and the global signature over the trusted comment verify) and the trusted comment's "version:"
// field names the version the feed announced (a signature without that field is refused). The
// bytes are read in pieces, so that a large package is never held in memory; a package that is
// not sealed yet is an Io error.
UpdateStatus verify_signature(const SealedPackage& package, const PendingUpdate& update,
                              std::string_view pubkey);

}  // namespace quorvale::update
