#include "bridge/core/access_rules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lib/origin.hpp"

namespace quorvale::bridge {
namespace {

constexpr std::array<std::string_view, 3> kPatterns{
    "https://game.localhost/*", "https://www.game.localhost/*", "https://proto.localhost/*"};

TEST(ClassifyPage, LocalOnlyForTheLauncherOrigin) {
  struct Case {
    const char* url;
    PageOrigin expected;
  };
  const Case cases[] = {
      {"quorvale://localhost/index.html", {true, "", ""}},
      {"quorvale://localhost", {true, "", ""}},
      // The http(s) alias host is an outside address like any other.
      {"http://quorvale.localhost/index.html", {false, "http", "quorvale.localhost"}},
      {"https://quorvale.localhost/index.html?x#y", {false, "https", "quorvale.localhost"}},
      {"quorvale://other/index.html", {false, "quorvale", "other"}},
      {"http://quorvale.localhost:8080/index.html", {false, "http", "quorvale.localhost"}},
      {"quorvale://localhost:1/index.html", {false, "quorvale", "localhost"}},
      {"quorvale://localhost:/index.html", {true, "", ""}},  // an empty port is no port
      {"QUORVALE://localhost/index.html", {true, "", ""}},   // schemes are case-insensitive
      {"quorvale://LOCALHOST/index.html", {false, "quorvale", "LOCALHOST"}},
      {"quorvale://localhost\\x/", {false, "quorvale", "localhost\\x"}},  // not a web URL: '\\' is text
      {"quorvale://localhost.evil.com/", {false, "quorvale", "localhost.evil.com"}},
      {"ftp://quorvale.localhost/", {false, "ftp", "quorvale.localhost"}},
      {"https://x.quorvale.localhost/", {false, "https", "x.quorvale.localhost"}},
      {"https://game.localhost:8443/play?q=1#f", {false, "https", "game.localhost"}},
      // The host is what follows the user information, not what precedes it.
      {"https://game.localhost@evil.com/play", {false, "https", "evil.com"}},
      {"https://evil.com\\@game.localhost/", {false, "https", "evil.com"}},
      {"https://[::1]:443/", {false, "https", "[::1]"}},
      {"about:blank", {false, "about", ""}},
      {"data:text/html,<p>", {false, "data", ""}},
      {"", {false, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(classify_page(c.url), c.expected);
  }
}

TEST(RuleSets, GamePatternsBecomeOneContextPerHostInOrder) {
  auto sets = build_rule_sets(kPatterns);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].id, "local");
  EXPECT_EQ(sets[1].id, "game");
  ASSERT_EQ(sets[1].pages.size(), 4u);
  EXPECT_TRUE(sets[1].pages[0].local);
  EXPECT_EQ(sets[1].pages[1].host, "game.localhost");
  EXPECT_EQ(sets[1].pages[2].host, "www.game.localhost");
  EXPECT_EQ(sets[1].pages[3].host, "proto.localhost");
  for (const auto& s : sets) EXPECT_EQ(s.window, "main");
}

TEST(RuleSets, MalformedPatternsMatchNothing) {
  constexpr std::array<std::string_view, 4> bad{"http://game.localhost/*", "https://game.localhost/play",
                                                "https:///*", "https://a@game.localhost/*"};
  auto sets = build_rule_sets(bad);
  EXPECT_EQ(sets[1].pages.size(), 1u);  // the local context only
}

// The effective rights: every command against each kind of page.
TEST(AccessRules, EffectiveRightsTable) {
  AccessRules rules(kPatterns);
  enum Right { refused, allowed };
  struct Row {
    const char* command;
    Right local, game, other;
  };
  const Row table[] = {
      {"desk_boot", allowed, refused, refused},
      {"desk_full", allowed, allowed, refused},
      {"desk_full_off", allowed, allowed, refused},
      {"desk_lang", allowed, allowed, refused},
      {"desk_menu", allowed, allowed, refused},
      {"desk_presence", allowed, allowed, refused},
      {"desk_probe", allowed, allowed, refused},
      {"desk_reload", allowed, allowed, refused},
      {"desk_bot", refused, refused, refused},
      {"plugin:window|close", refused, refused, refused},
      {"plugin:opener|open_url", refused, refused, refused},
      {"", refused, refused, refused},
  };
  const char* local_pages[] = {"quorvale://localhost/index.html", "quorvale://localhost/launcher.js"};
  const char* game_pages[] = {"https://game.localhost/play", "https://www.game.localhost/",
                              "https://proto.localhost/a/b?c#d", "https://game.localhost:8443/"};
  const char* other_pages[] = {
      "https://auth.localhost/login",      // sign-in page kept in the window
      "http://game.localhost/play",        // game host over plain http
      "https://sub.game.localhost/",       // sub-domain not listed itself
      "https://game.localhost.evil.com/",  // only begins with a game host
      "https://evilgame.localhost/",       // only ends with a game host
      "https://game.localhost@evil.com/",  // user information is not the host
      "quorvale://other/index.html",       // the local scheme with another host
      "http://quorvale.localhost:8080/",   // the alias host on another port
      "https://quorvale.localhost/",       // the alias host: anything may answer on loopback
      "about:blank",
  };
  for (const auto& row : table) {
    auto expect = [&](const char* url, Right right) {
      SCOPED_TRACE(std::string(row.command) + " from " + url);
      EXPECT_EQ(rules.check(row.command, "main", classify_page(url)).ok(), right == allowed);
    };
    for (auto* url : local_pages) expect(url, row.local);
    for (auto* url : game_pages) expect(url, row.game);
    for (auto* url : other_pages) expect(url, row.other);
  }
}

// The access rules and the rest of the shell (navigation policy, window title, glue script) must
// agree on which pages are the game's, whatever the case of the host or scheme.
TEST(AccessRules, GamePagesAreExactlyWhatIsGamePageSays) {
  AccessRules rules(kPatterns);
  const std::vector<std::string> hosts{"game.localhost", "www.game.localhost", "proto.localhost"};
  const char* urls[] = {
      "https://game.localhost/play",
      "https://GAME.Localhost/play",
      "HTTPS://www.game.localhost:8443/",
      "http://game.localhost/",
      "wss://game.localhost/",
      "https://sub.game.localhost/",
      "https://evilgame.localhost/",
      "https://game.localhost.evil.com/",
      "https://game.localhost@evil.com/",
      "https://evil.com\\@game.localhost/",
      "https:game.localhost",
      "about:blank",
      "https://auth.localhost/login",
      "https://quorvale.localhost/",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(rules.check("desk_full", "main", classify_page(url)).ok(),
              is_game_page(hosts, classify_origin(url)));
  }
}

TEST(AccessRules, OnlyTheMainWindowIsCovered) {
  AccessRules rules(kPatterns);
  auto launcher = classify_page("quorvale://localhost/index.html");
  EXPECT_TRUE(rules.check("desk_boot", "main", launcher).ok());
  EXPECT_FALSE(rules.check("desk_boot", "other", launcher).ok());
  EXPECT_FALSE(rules.check("desk_full", "Main", classify_page("https://game.localhost/")).ok());
}

TEST(AccessRules, RefusalNamesTheCommand) {
  AccessRules rules(kPatterns);
  auto status = rules.check("desk_boot", "main", classify_page("https://game.localhost/play"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Command desk_boot not allowed by ACL");
  auto unknown = rules.check("desk_bot", "main", classify_page("quorvale://localhost/index.html"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "Command desk_bot not allowed by ACL");
}

TEST(AccessRules, WithoutGamePatternsOnlyTheLauncherIsServed) {
  AccessRules rules(std::span<const std::string_view>{});
  EXPECT_TRUE(rules.check("desk_lang", "main", classify_page("quorvale://localhost/index.html")).ok());
  EXPECT_FALSE(rules.check("desk_lang", "main", classify_page("https://game.localhost/play")).ok());
}

}  // namespace
}  // namespace quorvale::bridge
