#include "policy/core/nav_policy.hpp"

#include <algorithm>

#include "lib/origin.hpp"
#include "lib/text.hpp"

namespace quorvale::policy {
namespace {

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
  if (url.launcher) return NavDecision::Launcher;
  if (!is_web_address(url.text)) return NavDecision::Refused;
  if (url.host.empty()) return NavDecision::Refused;

  // Plain http never loads in the window, whatever the host.
  if (ascii_iequal(url.scheme, "http")) return NavDecision::External;

  return (is_game_host(cfg.hosts, url.host) || sign_in_match(ascii_lower(url.host), cfg.authInWindow))
             ? NavDecision::InWindow
             : NavDecision::External;
}

}  // namespace quorvale::policy
