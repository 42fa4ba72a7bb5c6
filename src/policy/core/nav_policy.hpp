#pragma once
// Which addresses the main window may load, which go to the system browser, and which go nowhere.

#include <string>
#include <string_view>

#include "lib/config.hpp"
#include "lib/origin.hpp"

namespace quorvale::policy {

enum class NavDecision {
  InWindow,  // may load in the main window
  Launcher,  // the launcher page's own origin; may load in the main window
  External,  // must not load here; handed to the system browser
  Refused,   // neither loaded nor opened anywhere
};

// A URL as the web view hands it over: already parsed and serialised by the WHATWG rules, so the
// scheme (and the host of http/https URLs) is lower case. `host` is empty when the URL has none.
struct ParsedUrl : Origin {
  std::string text;  // the serialisation, byte for byte; what the gate and the opener receive
};

// The URL's origin by classify_origin, and the text itself.
ParsedUrl split_url(std::string_view text);

// Pure: reads only `cfg.hosts` and `cfg.authInWindow`. The launcher is its one origin; for
// other addresses port, user information, path, query and fragment play no part.
NavDecision classify_url(const AppCfg& cfg, const ParsedUrl& url);

}  // namespace quorvale::policy
