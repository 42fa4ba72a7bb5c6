#pragma once
// Proving a downloaded package authentic with a minisign signature. The signature and the
// public key arrive base64-encoded (the feed carries the whole .sig file that way, the build
// the whole .pub file).

#include <cstdint>
#include <span>
#include <string_view>

#include "update/check.hpp"
#include "update/error.hpp"

namespace quorvale::update {

// Success only when the package was signed by `pubkey`'s secret key (both the signature and
// the global signature over the trusted comment verify) and, if the trusted comment names a
// version, that version is the one the feed announced.
UpdateStatus verify_package(std::span<const std::uint8_t> package, const PendingUpdate& update,
                            std::string_view pubkey);

}  // namespace quorvale::update
