#pragma once
// Which addresses the main window may load, which go to the system browser, and which go nowhere.

#include <string>
#include <string_view>

#include "lib/config.hpp"

namespace quorvale::policy {

enum class NavDecision {
  InWindow,  // may load in the main window
  Launcher,  // the launcher page's own origin; may load in the main window
  External,  // must not load here; handed to the system browser
  Refused,   // neither loaded nor opened anywhere
};

// A URL as the web view hands it over: already parsed and serialised by the WHATWG rules, so the
// scheme (and the host of http/https URLs) is lower case. `host` is empty when the URL has none.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string text;  // the serialisation, byte for byte; what the gate and the opener receive
};

// Splits a serialised URL into scheme and host without changing either's case. Meant for text
// that a WHATWG parser has already serialised (WebKit's request URIs); it validates nothing
// beyond what it needs to find the two parts, and yields an empty scheme when there is none.
// User information is dropped by taking what follows the last '@' of the authority, and a
// backslash ends the authority as it does for web URLs, so a "\@" trick cannot move the host.
ParsedUrl split_url(std::string_view text);

// Pure: reads only `cfg.hosts` and `cfg.authInWindow`. Port, user information, path, query and
// fragment play no part.
NavDecision classify_url(const AppCfg& cfg, const ParsedUrl& url);

}  // namespace quorvale::policy
