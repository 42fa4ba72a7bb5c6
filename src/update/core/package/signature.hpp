#pragma once
// Proving a downloaded package authentic with a minisign signature. The signature and the
// public key arrive base64-encoded (the feed carries the whole .sig file that way, the build
// the whole .pub file).

#include <cstdint>
#include <span>
#include <string_view>

#include "update/core/error.hpp"
#include "update/core/feed/check.hpp"

namespace quorvale::update {

// Success only when the package was signed by `pubkey`'s secret key (both the signature and
// the global signature over the trusted comment verify) and the trusted comment's "version:"
// field names the version the feed announced (a signature without that field is refused).
UpdateStatus verify_package(std::span<const std::uint8_t> package, const PendingUpdate& update,
                            std::string_view pubkey);

// The same check on a package stored in the file open as `fd` (read from its start), read in
// pieces so that a large package is never held in memory.
UpdateStatus verify_package_file(int fd, const PendingUpdate& update, std::string_view pubkey);

}  // namespace quorvale::update
