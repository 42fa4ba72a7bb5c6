#pragma once
// Where a URL points: its scheme, host and port, and whether it is the launcher's own origin.
// Every rule that asks where a page comes from (the navigation policy, the page-bridge access
// rules, the window title) reads the URL through this one function, so that they cannot
// disagree about which page is the launcher.
//
// Meant for text a WHATWG parser has already serialised (WebKit's request and page URIs); it
// validates nothing beyond what it needs to find the three parts and changes the case of none.

#include <string>
#include <string_view>

namespace quorvale {

// The launcher page is served only here, by the shell's own URI scheme handler. Nothing else
// is the launcher: in particular no http(s) address, whatever its host, since anything may
// answer on a loopback port.
inline constexpr std::string_view kLauncherScheme = "quorvale";
inline constexpr std::string_view kLauncherHost = "localhost";
inline constexpr const char* kLauncherUrl = "quorvale://localhost/index.html";

struct Origin {
  std::string scheme;     // as written, without ':'; empty when the text has no valid scheme
  std::string host;       // without user information or port; IPv6 literals keep their brackets;
                          // empty when the URL has no authority
  std::string port;       // as written; empty when there is none (an empty port is none)
  bool launcher = false;  // exactly quorvale://localhost, without a port
  bool operator==(const Origin&) const = default;
};

// The authority ends at '/', '?' or '#', and for the web's special schemes also at '\', as a
// browser reads it, so a "\@" trick cannot move the host. User information is what precedes the
// authority's last '@'.
Origin classify_origin(std::string_view url);

// The schemes whose URLs a browser parses as "special" (WHATWG URL), in any case.
bool is_special_scheme(std::string_view scheme);

}  // namespace quorvale
