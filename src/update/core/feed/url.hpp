#pragma once
// A small parser for the absolute URLs the update machinery handles: feed endpoints (from the
// build or the environment) and package URLs (from the feed). It accepts hierarchical URLs
// "scheme://[userinfo@]host[:port][/path][?query][#fragment]", lower-cases scheme and host,
// and percent-encodes spaces, controls and non-ASCII bytes outside the host, so that what it
// returns can be handed to the HTTP client unchanged.

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quorvale::update {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string host;    // lower case; IPv6 literals keep their brackets
  std::optional<int> port;
  std::string href;  // the whole URL, normalised
};

Result<Url> parse_url(std::string_view text);

}  // namespace quorvale::update
