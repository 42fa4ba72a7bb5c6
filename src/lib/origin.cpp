/*
 * Splits URL text into views with url_parts, and every other function here reads its answer from
 * those parts. classify_origin copies the scheme, host and port into an Origin and marks the
 * launcher. builtin_page_url builds launcher addresses that is_builtin_page then recognises. No
 * state is shared between calls.
 */
#include "lib/origin.hpp"

#include <algorithm>

#include "lib/text.hpp"

namespace quorvale {
namespace {

// A scheme starts with a letter; later characters may also be digits, '+', '-' or '.'.
bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (std::string_view s : {"http", "https", "ws", "wss", "ftp", "file"})
    if (ascii_iequal(scheme, s)) return true;
  return false;
}

UrlParts url_parts(std::string_view url) {
  UrlParts parts;
  const auto colon = url.find(':');
  // An empty or invalid scheme leaves every part empty; "/a:b" fails at '/'.
  if (colon == std::string_view::npos || colon == 0) return parts;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(url[i], i == 0)) return parts;
  }
  parts.scheme = url.substr(0, colon);

  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) {  // no authority, so no host
    parts.rest = rest;
    return parts;
  }
  parts.has_authority = true;
  rest.remove_prefix(2);
  const auto end = rest.find_first_of(is_special_scheme(parts.scheme) ? "/?#\\" : "/?#");
  std::string_view authority = rest.substr(0, end);
  parts.rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // The last '@' ends the user information, so "a@b@host" gives userinfo "a@b" and host "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }

  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // Without a closing ']' the whole remaining authority is the host.
    parts.host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  } else {
    parts.host = authority.substr(0, authority.find(':'));
  }
  // "[::1]:80" gives host "[::1]" and after_host ":80".
  parts.after_host = authority.substr(parts.host.size());
  return parts;
}

Origin classify_origin(std::string_view url) {
  Origin origin;
  const UrlParts parts = url_parts(url);
  origin.scheme = std::string(parts.scheme);
  origin.host = std::string(parts.host);
  // A bare ":" is longer than nothing but not than one, so it yields no port; ":443" gives "443".
  if (parts.after_host.size() > 1) origin.port = std::string(parts.after_host.substr(1));

  // Schemes are case-insensitive; the host is compared as serialised.
  origin.launcher =
      ascii_iequal(origin.scheme, kLauncherScheme) && origin.host == kLauncherHost && origin.port.empty();
  return origin;
}

std::string builtin_page_url(std::string_view path) {
  std::string url(kLauncherScheme);
  url += "://";
  url += kLauncherHost;
  url += path;
  return url;
}

bool is_builtin_page(std::string_view url, std::string_view path) {
  const UrlParts parts = url_parts(url);
  return classify_origin(url).launcher && parts.rest.substr(0, parts.rest.find_first_of("?#")) == path;
}

bool is_web_address(std::string_view url) {
  const std::string_view scheme = url_parts(url).scheme;
  return ascii_iequal(scheme, "https") || ascii_iequal(scheme, "http");
}

bool is_game_host(std::span<const std::string> hosts, std::string_view host) {
  if (host.empty()) return false;
  // Compared character by character, so the lower-cased host is never built.
  return std::any_of(hosts.begin(), hosts.end(), [host](const std::string& entry) {
    // Each host character is lowered and compared with the entry as written, so entry "game.test"
    // matches host "Game.Test".
    return entry.size() == host.size() && std::equal(host.begin(), host.end(), entry.begin(),
                                                     [](char h, char e) { return ascii_lower(h) == e; });
  });
}

bool is_game_page(std::span<const std::string> hosts, const Origin& url) {
  return ascii_iequal(url.scheme, "https") && is_game_host(hosts, url.host);
}

}  // namespace quorvale
