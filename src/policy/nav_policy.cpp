#include "policy/nav_policy.hpp"

#include <algorithm>

namespace quorvale::policy {
namespace {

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
  static_cast<Origin&>(url) = classify_origin(text);
  url.text = std::string(text);
  return url;
}

NavDecision classify_url(const AppCfg& cfg, const ParsedUrl& url) {
  const bool web = url.scheme == "http" || url.scheme == "https";

  if (url.launcher) return NavDecision::Launcher;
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
