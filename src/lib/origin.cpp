#include "lib/origin.hpp"

namespace quorvale {
namespace {

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool same_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (std::string_view s : {"http", "https", "ws", "wss", "ftp", "file"})
    if (same_ascii_nocase(scheme, s)) return true;
  return false;
}

Origin classify_origin(std::string_view url) {
  Origin origin;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return origin;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(url[i], i == 0)) return origin;
  }
  origin.scheme = std::string(url.substr(0, colon));

  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return origin;  // no authority, so no host
  rest.remove_prefix(2);
  std::string_view authority =
      rest.substr(0, rest.find_first_of(is_special_scheme(origin.scheme) ? "/?#\\" : "/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  origin.host = std::string(host);
  if (authority.size() > host.size() + 1) origin.port = std::string(authority.substr(host.size() + 1));

  // Schemes are case-insensitive; the host is compared as serialised.
  origin.launcher = same_ascii_nocase(origin.scheme, kLauncherScheme) && origin.host == kLauncherHost &&
                    origin.port.empty();
  return origin;
}

}  // namespace quorvale
