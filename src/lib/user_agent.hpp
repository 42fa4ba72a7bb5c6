#pragma once
#include <string>
#include <string_view>

namespace quorvale {

// "<uaToken>/<version>", untrimmed: the page glue script receives exactly what is configured.
std::string product_token(std::string_view uaToken, std::string_view version);

// The web view's user agent: a fixed Safari-like base, a space, then the trimmed token and
// version. Sites sniff the base; the game looks for the token.
std::string compose_user_agent(std::string_view uaToken, std::string_view version);

}  // namespace quorvale
