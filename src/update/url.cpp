/*
 * Parses an absolute URL with an authority into a lowercase scheme and host, an optional port, and
 * a rebuilt href. parse_url strips surrounding blanks and inner tabs and line breaks, then splits
 * off the scheme, userinfo, host, port and tail, and checks each. It then writes href from the
 * lowercased parts with unsafe bytes percent-encoded. Relative URLs, URLs without "//", empty or
 * malformed hosts and bad ports all yield an Error.
 */
#include "update/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "lib/text.hpp"

namespace quorvale::update {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Characters that may never appear in a host name, after WHATWG's forbidden host code points.
bool forbidden_in_host(unsigned char c) {
  // Controls, space, DEL and every non-ASCII byte are refused, so a host must arrive already in
  // ASCII form.
  static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return c <= 0x20 || c == 0x7f || c >= 0x80 ||
         kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& out, std::string_view s) {
  append_percent_encoded(out, s, [](unsigned char c) {
    // Encodes controls, space, DEL and higher bytes, and the quote, angle brackets and backtick;
    // '%' is kept, so existing escapes are not doubled.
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

  Url url;
  std::size_t colon = s.find(':');
  bool scheme_ok = colon != std::string::npos && colon > 0 && is_alpha(s[0]) &&
                   std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                     return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
                   });
  if (!scheme_ok) return Error{"relative URL without a base"};
  for (std::size_t i = 0; i < colon; ++i) url.scheme += lower(s[i]);
  std::string_view rest = std::string_view(s).substr(colon + 1);
  // The scheme test alone lets "example.com:443/x" through, with scheme "example.com"; it fails
  // here instead, for lack of "//".
  if (rest.substr(0, 2) != "//") return Error{"URL without an authority (expected \"//\" after the scheme)"};
  rest.remove_prefix(2);

  std::size_t auth_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, auth_end);
  std::string_view tail = auth_end == std::string_view::npos ? std::string_view() : rest.substr(auth_end);

  std::string_view userinfo;
  // rfind takes the last '@', so a userinfo containing '@' stays whole; it keeps its '@' and goes
  // into href encoded but unchecked.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = authority.substr(0, at + 1);
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  // A bracketed host keeps its brackets and may hold only hex digits, ':' or '.': "[::1]:8080"
  // gives host "[::1]" and port 8080.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return Error{"invalid IPv6 address"};
    host = authority.substr(0, close + 1);
    std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      return Error{"invalid IPv6 address"};
    }
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Error{"invalid IPv6 address"};
      port = after.substr(1);
    }
  } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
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
    // Trailing characters or a '+' fail in from_chars, a leading '-' fails the range test, and
    // "h:70000" is out of range; "h:080" gives 80.
    if (ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
      return Error{"invalid port number"};
    }
    url.port = value;
  }
  for (char c : host) url.host += lower(c);

  url.href = url.scheme + "://";
  append_encoded(url.href, userinfo);
  url.href += url.host;
  if (url.port) url.href += ":" + std::to_string(*url.port);
  if (tail.empty() || tail.front() != '/') url.href += '/';
  append_encoded(url.href, tail);
  return url;
}

}  // namespace quorvale::update
