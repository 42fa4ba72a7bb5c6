#include "policy/nav_policy.hpp"

#include <algorithm>

#include "policy/constants.hpp"

namespace quorvale::policy {
namespace {

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Entries are compared as written: an entry with upper case never matches the lower-cased host.
bool sign_in_match(const std::string& h, const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(), [&h](const std::string& e) {
    if (h == e) return true;
    // A sub-domain: the host ends with "." followed by the entry. "evilauth.localhost" ends
    // with the entry's text but has no dot before it, so it is not one.
    return h.size() > e.size() && h.ends_with(e) && h[h.size() - e.size() - 1] == '.';
  });
}

}  // namespace

ParsedUrl split_url(std::string_view text) {
  ParsedUrl url;
  url.text = std::string(text);

  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return url;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i], i == 0)) return url;
  }
  url.scheme = std::string(text.substr(0, colon));

  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return url;  // no authority, so no host
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    authority = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  } else {
    authority = authority.substr(0, authority.find(':'));
  }
  url.host = std::string(authority);
  return url;
}

NavDecision classify_url(const AppCfg& cfg, const ParsedUrl& url) {
  const bool web = url.scheme == "http" || url.scheme == "https";

  if ((url.scheme == kAssetScheme && url.host == kAssetHost) || (web && url.host == kAssetHostAlias)) {
    return NavDecision::Launcher;
  }
  if (!web) return NavDecision::Refused;
  if (url.host.empty()) return NavDecision::Refused;

  std::string h = url.host;
  std::transform(h.begin(), h.end(), h.begin(), ascii_lower);

  // Plain http never loads in the window, whatever the host.
  if (url.scheme == "http") return NavDecision::External;

  const bool game_host = std::find(cfg.hosts.begin(), cfg.hosts.end(), h) != cfg.hosts.end();
  return (game_host || sign_in_match(h, cfg.authInWindow)) ? NavDecision::InWindow : NavDecision::External;
}

}  // namespace quorvale::policy
