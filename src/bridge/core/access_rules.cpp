/*
 * Builds the two rule sets from the command table and the game patterns, then decides whether a
 * call is allowed. The constructor builds the sets once. check looks up the command name, keeps
 * only sets whose window label matches and that list the command, and allows the call when any
 * page context of such a set covers the calling page. A local context covers only a launcher page;
 * a host context covers a remote page by is_game_page on its one host. Anything unmatched falls
 * through to the refusal built at the start.
 */
#include "bridge/core/access_rules.hpp"

#include <algorithm>

#include "bridge/core/texts.hpp"
#include "lib/desk.hpp"
#include "lib/origin.hpp"
#include "lib/text.hpp"

namespace quorvale::bridge {
namespace {

constexpr std::string_view kGamePrefix = "https://";
constexpr std::string_view kGameSuffix = "/*";

// The host of "https://<host>/*", or nothing for any other shape.
std::optional<std::string> pattern_host(std::string_view pattern) {
  if (!pattern.starts_with(kGamePrefix) || !pattern.ends_with(kGameSuffix)) return std::nullopt;
  auto host = pattern.substr(kGamePrefix.size(), pattern.size() - kGamePrefix.size() - kGameSuffix.size());
  if (host.empty() || host.find_first_of("/?#@\\") != std::string_view::npos) return std::nullopt;
  return std::string(host);
}

}  // namespace

PageOrigin classify_page(std::string_view url) {
  Origin origin = classify_origin(url);
  // Launcher pages carry no scheme or host; only the local flag is compared for them.
  if (origin.launcher) return PageOrigin{true, {}, {}};
  return PageOrigin{false, ascii_lower(origin.scheme), std::move(origin.host)};
}

std::vector<RuleSet> build_rule_sets(std::span<const std::string_view> game_patterns) {
  // Both sets cover the launcher's local context. The local set takes every row, the game set only
  // rows marked launcher_and_game, and only the game set gains host contexts from the patterns.
  RuleSet local{"local", std::string(kMainWindowLabel), {PageContext{true, {}}}, {}};
  RuleSet game{"game", std::string(kMainWindowLabel), {PageContext{true, {}}}, {}};
  for (const auto& row : kCommands) {
    local.commands.push_back(row.command);
    if (row.callers == Callers::launcher_and_game) game.commands.push_back(row.command);
  }
  for (auto pattern : game_patterns)
    if (auto host = pattern_host(pattern)) game.pages.push_back(PageContext{false, std::move(*host)});
  return {std::move(local), std::move(game)};
}

AccessRules::AccessRules(std::span<const std::string_view> game_patterns)
    : sets_(build_rule_sets(game_patterns)) {}

Status AccessRules::check(std::string_view command, std::string_view window_label,
                          const PageOrigin& page) const {
  // Made before any test so that an unknown name, a wrong window and an uncovered page all return
  // the same text.
  auto refused = Error{fill(kNotAllowed, {command})};
  auto cmd = find_command(command);
  if (!cmd) return refused;
  for (const auto& set : sets_) {
    if (set.window != window_label) continue;
    if (std::find(set.commands.begin(), set.commands.end(), *cmd) == set.commands.end()) continue;
    for (const auto& ctx : set.pages) {
      // A local context needs a local page; a host context needs a remote page and checks it
      // against a one-element span holding its own host.
      if (ctx.local ? page.local
                    : !page.local && is_game_page(std::span(&ctx.host, 1),
                                                  Origin{.scheme = page.scheme, .host = page.host})) {
        return Ok{};
      }
    }
  }
  return refused;
}

}  // namespace quorvale::bridge
