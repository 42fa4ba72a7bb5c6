#include "bridge/access_rules.hpp"

#include <algorithm>

#include "bridge/texts.hpp"

namespace quorvale::bridge {
namespace {

constexpr std::string_view kGamePrefix = "https://";
constexpr std::string_view kGameSuffix = "/*";

bool special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The host of "https://<host>/*", or nothing for any other shape.
std::optional<std::string> pattern_host(std::string_view pattern) {
  if (!pattern.starts_with(kGamePrefix) || !pattern.ends_with(kGameSuffix)) return std::nullopt;
  auto host = pattern.substr(kGamePrefix.size(), pattern.size() - kGamePrefix.size() - kGameSuffix.size());
  if (host.empty() || host.find_first_of("/?#@\\") != std::string_view::npos) return std::nullopt;
  return std::string(host);
}

}  // namespace

PageOrigin classify_page(std::string_view url) {
  PageOrigin page;
  auto colon = url.find(':');
  // With no colon there is no scheme, and the default PageOrigin with an empty scheme and host
  // comes back.
  if (colon == std::string_view::npos) return page;
  page.scheme = std::string(url.substr(0, colon));
  // ASCII-only lower-casing: 'A' to 'Z' gain 32, and every other byte is kept as it is.
  std::transform(page.scheme.begin(), page.scheme.end(), page.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  auto rest = url.substr(colon + 1);
  // URLs without an authority, such as "about:blank", keep only their scheme, so they can never
  // match an https host context.
  if (!rest.starts_with("//")) return page;
  rest.remove_prefix(2);
  // Web URLs treat a backslash like a slash; the web view hands them over canonical already,
  // but a stray one must not stretch the authority over the path.
  auto end = rest.find_first_of(special_scheme(page.scheme) ? "/?#\\" : "/?#");
  auto authority = rest.substr(0, end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // A bracketed IPv6 host keeps its brackets, and colons inside the brackets are not read as a
  // port. An unclosed bracket takes the whole authority.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  } else if (auto colon_at = authority.find(':'); colon_at != std::string_view::npos) {
    host = authority.substr(0, colon_at);
  }
  page.host = std::string(host);
  // Canonical URLs leave the default port out, so any port written means another origin.
  bool explicit_port = authority.size() > host.size() + 1;

  if (!explicit_port &&
      ((page.scheme == kLocalScheme && page.host == kLocalHost) ||
       ((page.scheme == "http" || page.scheme == "https") && page.host == kLocalAliasHost))) {
    // A local origin carries no scheme or host, so check can match it only against local contexts.
    return PageOrigin{true, {}, {}};
  }
  return page;
}

std::string permission_name(Command command, bool allow) {
  std::string name(allow ? "allow-" : "deny-");
  // Underscores become hyphens: desk_full_off with allow gives "allow-desk-full-off".
  for (char c : command_name(command)) name += c == '_' ? '-' : c;
  return name;
}

std::vector<RuleSet> build_rule_sets(std::span<const std::string_view> game_patterns) {
  RuleSet local{"local",
                std::string(kMainWindow),
                {PageContext{true, {}}},
                {Command::desk_boot, Command::desk_full, Command::desk_full_off, Command::desk_menu,
                 Command::desk_reload}};
  RuleSet game{"game",
               std::string(kMainWindow),
               {PageContext{true, {}}},
               {Command::desk_full, Command::desk_full_off, Command::desk_lang, Command::desk_menu,
                Command::desk_presence, Command::desk_probe, Command::desk_reload}};
  // Patterns of any other shape are skipped without an error.
  for (auto pattern : game_patterns)
    if (auto host = pattern_host(pattern)) game.pages.push_back(PageContext{false, std::move(*host)});
  return {std::move(local), std::move(game)};
}

AccessRules::AccessRules(std::span<const std::string_view> game_patterns)
    : sets_(build_rule_sets(game_patterns)) {}

Status AccessRules::check(std::string_view command, std::string_view window_label,
                          const PageOrigin& page) const {
  // An unknown name and a command that is not allowed both get the same refusal.
  auto refused = Error{fill(kNotAllowed, {command})};
  auto cmd = find_command(command);
  if (!cmd) return refused;
  for (const auto& set : sets_) {
    if (set.window != window_label) continue;
    if (std::find(set.commands.begin(), set.commands.end(), *cmd) == set.commands.end()) continue;
    for (const auto& ctx : set.pages) {
      // A local context admits only local pages. A host context admits only non-local https pages
      // whose host is exactly equal, so subdomains and other schemes are refused.
      if (ctx.local ? page.local : (!page.local && page.scheme == "https" && page.host == ctx.host))
        return Ok{};
    }
  }
  return refused;
}

}  // namespace quorvale::bridge
