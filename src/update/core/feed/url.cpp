#include "update/core/feed/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "lib/origin.hpp"
#include "lib/text.hpp"

namespace quorvale::update {
namespace {

// Characters that may never appear in a host name, after WHATWG's forbidden host code points.
bool forbidden_in_host(unsigned char c) {
  static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return c <= 0x20 || c == 0x7f || c >= 0x80 ||
         kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& out, std::string_view s) {
  append_percent_encoded(out, s, [](unsigned char c) {
    return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`';
  });
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  // Leading and trailing blanks and controls are not part of a URL; tabs and line feeds inside
  // it are dropped, as browsers do.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string s;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  }

  // The text is split as every other reader of addresses splits it; what follows are the
  // updater's own, stricter rules on the parts.
  const UrlParts parts = url_parts(s);
  if (parts.scheme.empty()) return Error{"relative URL without a base"};
  if (!parts.has_authority) return Error{"URL without an authority (expected \"//\" after the scheme)"};
  // Where a browser ends the authority at a backslash, an HTTP client may not: such an address
  // has no one reading, so it is no address to download from.
  if (parts.rest.starts_with('\\')) return Error{"invalid domain character"};

  Url url;
  url.scheme = ascii_lower(parts.scheme);
  std::string_view host = parts.host;
  std::string_view port = parts.after_host.empty() ? std::string_view() : parts.after_host.substr(1);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return Error{"invalid IPv6 address"};
    std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      return Error{"invalid IPv6 address"};
    }
    if (!parts.after_host.empty() && parts.after_host.front() != ':') return Error{"invalid IPv6 address"};
  }
  if (host.empty()) return Error{"empty host"};
  if (host.front() != '[') {
    for (unsigned char c : host) {
      if (forbidden_in_host(c)) return Error{"invalid domain character"};
    }
  }
  if (!port.empty()) {
    int value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
      return Error{"invalid port number"};
    }
    url.port = value;
  }
  url.host = ascii_lower(host);

  url.href = url.scheme + "://";
  if (parts.userinfo) {
    append_encoded(url.href, *parts.userinfo);
    url.href += '@';
  }
  url.href += url.host;
  if (url.port) url.href += ":" + std::to_string(*url.port);
  if (!parts.rest.starts_with('/')) url.href += '/';
  append_encoded(url.href, parts.rest);
  return url;
}

}  // namespace quorvale::update
