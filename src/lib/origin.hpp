#pragma once
// Where a URL points: its scheme, host and port, and whether it is the launcher's own origin.
// Every rule that asks where a page comes from (the navigation policy, the page-bridge access
// rules, the window title) reads the URL through this one function, so that they cannot
// disagree about which page is the launcher; the updater's stricter URL reader splits the text
// with the same url_parts.
//
// Meant for text a WHATWG parser has already serialised (WebKit's request and page URIs); it
// validates nothing beyond what it needs to find the parts and changes the case of none.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvale {

// The launcher page is served only here, by the shell's own URI scheme handler. Nothing else
// is the launcher: in particular no http(s) address, whatever its host, since anything may
// answer on a loopback port.
inline constexpr std::string_view kLauncherScheme = "quorvale";
inline constexpr std::string_view kLauncherHost = "localhost";
// The shell's own pages, by their path on the launcher's origin.
inline constexpr std::string_view kLauncherPagePath = "/index.html";
inline constexpr std::string_view kTroublePagePath = "/recovery.html";

// The address of the built-in page at `path`, on the launcher's origin.
std::string builtin_page_url(std::string_view path);
inline std::string launcher_url() { return builtin_page_url(kLauncherPagePath); }

// Whether `url` is the built-in page at `path`, whatever its query or fragment.
bool is_builtin_page(std::string_view url, std::string_view path);

// An http or https address (scheme in any case): a page that the web serves, never one of the
// shell's own.
bool is_web_address(std::string_view url);

// The parts of an absolute URL "scheme:[//[userinfo@]host[:port]]rest", as views into the text.
// The authority ends at '/', '?' or '#', and for the web's special schemes also at '\', as a
// browser reads it, so a "\@" trick cannot move the host. User information is what precedes the
// authority's last '@'. A host that begins with '[' runs to the first ']'; any other runs to the
// first ':'.
struct UrlParts {
  std::string_view scheme;                   // empty when the text has no valid scheme (then so is the rest)
  bool has_authority = false;                // "//" follows the scheme
  std::optional<std::string_view> userinfo;  // without the '@'
  std::string_view host;
  std::string_view after_host;  // the rest of the authority: "" or ":port" (or whatever follows a ']')
  std::string_view rest;        // path, query and fragment: what follows the authority (or the ":")
};
UrlParts url_parts(std::string_view url);

struct Origin {
  std::string scheme;     // as written, without ':'; empty when the text has no valid scheme
  std::string host;       // without user information or port; IPv6 literals keep their brackets;
                          // empty when the URL has no authority
  std::string port;       // as written; empty when there is none (an empty port is none)
  bool launcher = false;  // exactly quorvale://localhost, without a port
  bool operator==(const Origin&) const = default;
};

// The origin by url_parts: scheme and host as written; the port is what follows the host's
// ':' (an empty port is none).
Origin classify_origin(std::string_view url);

// Whether `host` (as a URL gives it) is one of the configured game hosts: the host in ASCII
// lower case equals an entry exactly. Entries are compared as written, so one with upper case
// never matches; there are no wildcards, and a sub-domain is another host. web/glue.js holds
// the same rule for pages, over the same list (page/glue_script.cpp writes it in).
bool is_game_host(std::span<const std::string> hosts, std::string_view host);

// An https page (scheme in any case) of a game host, on any port.
bool is_game_page(std::span<const std::string> hosts, const Origin& url);

// The schemes whose URLs a browser parses as "special" (WHATWG URL), in any case.
bool is_special_scheme(std::string_view scheme);

}  // namespace quorvale
