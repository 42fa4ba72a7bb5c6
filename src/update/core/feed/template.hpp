#pragma once
// The markers an endpoint URL may carry so that one update server can answer every kind of
// installation; they are replaced before the request is made.

#include <string>
#include <string_view>

#include "update/core/settings.hpp"

namespace quorvale::update {

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", both as
// written and in their percent-encoded form (%7B%7B...%7D%7D, as they appear in paths).
std::string render_endpoint(std::string_view endpoint, std::string_view current_version, PackageKind kind);

// The running version as it goes into a URL: controls and "+" percent-encoded, so that build
// metadata arrives as %2B... rather than as a space in a query string.
std::string encode_version(std::string_view version);

}  // namespace quorvale::update
