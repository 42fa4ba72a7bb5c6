#pragma once
// The content security policy of the built-in pages, as each response carries it.

#include <string>
#include <string_view>

namespace quorvale {

// `policy` (the build-time setting) with `nonce` added to its style-src directive: each
// response's fresh nonce lets that page's one style element through, and nothing else inline.
std::string page_policy_with_nonce(std::string_view policy, std::string_view nonce);

}  // namespace quorvale
