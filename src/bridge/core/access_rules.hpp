#pragma once
// Which pages may call which page-bridge command.
//
// The calling page's URL must come from the shell's side of the bridge, never from the page's
// own message: a page could otherwise claim to be the launcher. Everything that is not
// granted explicitly is refused, including names that are not commands of ours.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/core/commands.hpp"
#include "lib/result.hpp"

namespace quorvale::bridge {

// Where a calling page comes from: the local asset scheme (the launcher) or the web.
struct PageOrigin {
  bool local = false;
  std::string scheme;  // remote pages only, lower case as the URL gives it
  std::string host;    // remote pages only, without port or user information
  bool operator==(const PageOrigin&) const = default;
};

// The calling page's origin by classify_origin: local for the launcher (quorvale://localhost,
// without a port) only. A URL without a host (about:blank, data:) is remote with an empty host
// and matches no game pattern. Game hosts match on any port.
PageOrigin classify_page(std::string_view url);

// One place a rule applies to: the local asset scheme, or https pages of exactly one host.
struct PageContext {
  bool local = false;
  std::string host;  // pattern entries only
};

struct RuleSet {
  std::string id;      // "local" or "game"
  std::string window;  // the window label the rules cover
  std::vector<PageContext> pages;
  std::vector<Command> commands;
};

// The two rule sets. `game_patterns` are "https://<host>/*" strings, one per game host, in
// the configuration's order; a string of any other shape is left out (it would match nothing).
std::vector<RuleSet> build_rule_sets(std::span<const std::string_view> game_patterns);

class AccessRules {
 public:
  explicit AccessRules(std::span<const std::string_view> game_patterns);

  // Allowed when some rule of the command covers both the window label and the page. A
  // refusal carries the text the page receives.
  // A game context covers a page by is_game_page, the rule every other part of the shell asks.
  Status check(std::string_view command, std::string_view window_label, const PageOrigin& page) const;

 private:
  std::vector<RuleSet> sets_;
};

}  // namespace quorvale::bridge
