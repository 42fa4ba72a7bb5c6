/*
 * Decides whether an outside opening is the launcher's expected hand-over: the flag set by
 * launcher_loading must still be set, and the URL must match the start URL by same_address.
 */
#include "policy/core/hand_over.hpp"

#include <string>

#include "lib/origin.hpp"
#include "lib/text.hpp"

namespace quorvale::policy {

bool LauncherHandOver::offers(std::string_view url, std::string_view start) const {
  return expected_ && same_address(url, start);
}

bool same_address(std::string_view served, std::string_view configured) {
  const UrlParts a = url_parts(served);
  const UrlParts b = url_parts(configured);
  // WebKit writes the path's "/" where the configuration may leave it out.
  auto path = [](std::string_view rest) {
    // A rest of "" and one of "/" both become "/", so they compare equal.
    return rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
  };
  return !a.scheme.empty() && a.has_authority && b.has_authority && ascii_iequal(a.scheme, b.scheme) &&
         !a.userinfo && !b.userinfo && ascii_iequal(a.host, b.host) && a.after_host == b.after_host &&
         path(a.rest) == path(b.rest);
}

}  // namespace quorvale::policy
