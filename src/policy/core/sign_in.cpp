#include "policy/core/sign_in.hpp"

#include <algorithm>
#include <string>

#include "policy/core/nav_policy.hpp"

namespace quorvale::policy {

namespace {

// A host name or an address, and nothing that would read as more of a URL around it.
bool plain_host(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':';
  });
}

}  // namespace

bool may_ask_for_password(const AppCfg& cfg, std::string_view host, bool proxy) {
  if (proxy) return true;
  if (!plain_host(host)) return false;
  const bool ipv6 = host.find(':') != std::string_view::npos;
  const std::string url =
      "https://" + std::string(ipv6 ? "[" : "") + std::string(host) + (ipv6 ? "]" : "") + "/";
  return classify_url(cfg, split_url(url)) == NavDecision::InWindow;
}

}  // namespace quorvale::policy
