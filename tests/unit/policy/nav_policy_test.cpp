/*
 * Tests the navigation policy in two stages: split_url breaks an address into scheme, host and the
 * unchanged text, and classify_url turns that result plus an AppCfg into one of four NavDecisions.
 * The table test sends every address through both stages under one fixed configuration. A second
 * test does the same with an empty configuration, and a third checks split_url alone. In the
 * configuration, game hosts must match exactly, while sign-in domains also accept their
 * sub-domains, and both count only over https.
 */
#include "policy/core/nav_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvale::policy {
namespace {

// The test document's hosts, plus entries written with upper case, which must never match.
AppCfg test_cfg() {
  AppCfg cfg;
  // "Mixed.localhost" can never match: even a link written exactly like it is lowered to
  // "mixed.localhost" before the comparison, as the mixed-case rows in kCases show.
  cfg.hosts = {"game.localhost", "www.game.localhost", "proto.localhost", "Mixed.localhost"};
  // "SignIn.localhost" misses for the same reason, and so do its sub-domains, because the
  // sub-domain rule compares the lowered suffix with the entry as written.
  cfg.authInWindow = {"auth.localhost", "SignIn.localhost"};
  return cfg;
}

// Turns a decision into text so that a failed EXPECT_STREQ shows both decisions by name; "?"
// covers any value outside the four enumerators.
const char* name_of(NavDecision d) {
  switch (d) {
    case NavDecision::InWindow:
      return "InWindow";
    case NavDecision::Launcher:
      return "Launcher";
    case NavDecision::External:
      return "External";
    case NavDecision::Refused:
      return "Refused";
  }
  return "?";
}

// One row of the table: an address, and the decision classify_url must return for it under
// test_cfg.
struct Case {
  const char* url;
  NavDecision expected;
};

// Rows are grouped by the rule they exercise, and each row is checked on its own, so adding or
// moving a row changes no other result.
constexpr Case kCases[] = {
    // The launcher origin, exactly; its http(s) alias host is an outside address like any other.
    {"quorvale://localhost/index.html", NavDecision::Launcher},
    {"quorvale://localhost/launcher.js", NavDecision::Launcher},
    {"quorvale://localhost:1/index.html", NavDecision::Refused},
    {"https://quorvale.localhost/index.html", NavDecision::External},
    {"http://quorvale.localhost/icon.png", NavDecision::External},
    {"https://quorvale.localhost:8080/", NavDecision::External},
    {"quorvale://other/index.html", NavDecision::Refused},
    {"quorvale:/index.html", NavDecision::Refused},
    {"ftp://quorvale.localhost/", NavDecision::Refused},
    {"https://x.quorvale.localhost/", NavDecision::External},

    // Game hosts: exact names over https only.
    {"https://game.localhost/play", NavDecision::InWindow},
    {"https://www.game.localhost/", NavDecision::InWindow},
    {"https://proto.localhost/x", NavDecision::InWindow},
    {"http://game.localhost/play", NavDecision::External},
    {"https://sub.game.localhost/", NavDecision::External},
    {"https://www.proto.localhost/", NavDecision::External},
    {"https://evilgame.localhost/", NavDecision::External},
    {"https://game.localhost.evil.com/", NavDecision::External},
    {"https://game.localhost./play", NavDecision::External},

    // The sign-in domain and its sub-domains, over https only.
    {"https://auth.localhost/login", NavDecision::InWindow},
    {"https://www.auth.localhost/", NavDecision::InWindow},
    {"https://a.b.auth.localhost/oauth2", NavDecision::InWindow},
    {"http://auth.localhost/login", NavDecision::External},
    {"http://www.auth.localhost/", NavDecision::External},
    {"https://evilauth.localhost/", NavDecision::External},
    {"https://auth.localhost.evil.com/", NavDecision::External},
    {"https://auth.localhostx/", NavDecision::External},
    {"https://localhost/", NavDecision::External},

    // Port, user information, query and fragment play no part; a host named only in them is no host.
    {"https://game.localhost:8443/play", NavDecision::InWindow},
    {"https://user:pw@game.localhost/play", NavDecision::InWindow},
    {"https://game.localhost@evil.com/", NavDecision::External},
    {"https://a@b@game.localhost/", NavDecision::InWindow},
    {"https://game.localhost/play?x=1#top", NavDecision::InWindow},
    {"https://evil.com/?next=https://game.localhost/", NavDecision::External},
    {"https://evil.com#@game.localhost", NavDecision::External},
    {"https://evil.com\\@game.localhost/", NavDecision::External},
    {"https://auth.localhost:443/?a#b", NavDecision::InWindow},

    // Upper case: the link's host is lowered; configuration entries are compared as written.
    {"https://GAME.localhost/play", NavDecision::InWindow},
    {"https://WWW.Auth.LocalHost/", NavDecision::InWindow},
    {"https://mixed.localhost/", NavDecision::External},
    {"https://Mixed.localhost/", NavDecision::External},
    {"https://signin.localhost/", NavDecision::External},
    {"https://sub.signin.localhost/", NavDecision::External},

    // Other outside web addresses.
    {"https://example.com/", NavDecision::External},
    {"http://127.0.0.1:8000/", NavDecision::External},
    {"https://[::1]/", NavDecision::External},

    // Not web addresses, or no host at all: nothing loads, nothing opens.
    {"mailto:someone@game.localhost", NavDecision::Refused},
    {"tel:+6621234567", NavDecision::Refused},
    {"file:///etc/passwd", NavDecision::Refused},
    {"file://game.localhost/x", NavDecision::Refused},
    {"data:text/html,<p>hi</p>", NavDecision::Refused},
    {"blob:https://game.localhost/1b4e28ba-2fa1-11d2-883f-0016d3cca427", NavDecision::Refused},
    {"about:blank", NavDecision::Refused},
    {"javascript:alert(1)", NavDecision::Refused},
    {"wss://game.localhost/socket", NavDecision::Refused},
    {"https:///path", NavDecision::Refused},
    {"", NavDecision::Refused},
};

TEST(ClassifyUrl, Table) {
  const AppCfg cfg = test_cfg();
  for (const Case& c : kCases) {
    // Tags any failure inside this iteration with the address, so the failing row can be found.
    SCOPED_TRACE(c.url);
    // Both stages run on every row: each case tests split_url's host extraction together with
    // classify_url's choice, not the classifier alone.
    EXPECT_STREQ(name_of(classify_url(cfg, split_url(c.url))), name_of(c.expected));
  }
}

// The lists come only from the configuration: with none, game pages go outside.
TEST(ClassifyUrl, EmptyListsSendEveryWebAddressOutside) {
  // A default AppCfg has empty host lists, so no https address can be InWindow.
  const AppCfg cfg;
  EXPECT_EQ(classify_url(cfg, split_url("https://game.localhost/play")), NavDecision::External);
  // The launcher still wins with no configuration, which shows its origin is recognised without
  // the host lists.
  EXPECT_EQ(classify_url(cfg, split_url("quorvale://localhost/index.html")), NavDecision::Launcher);
}

TEST(SplitUrl, FindsSchemeAndHostAndKeepsText) {
  struct Split {
    const char* text;
    const char* scheme;
    const char* host;
  };
  constexpr Split kSplits[] = {
      {"https://game.localhost/play", "https", "game.localhost"},
      {"https://u:p@game.localhost:8443/a?b#c", "https", "game.localhost"},
      {"https://game.localhost?x", "https", "game.localhost"},
      {"https://game.localhost#x", "https", "game.localhost"},
      {"https://[::1]:8080/", "https", "[::1]"},
      {"quorvale://localhost/index.html", "quorvale", "localhost"},
      {"HTTPS://Game.Localhost/", "HTTPS", "Game.Localhost"},
      {"mailto:a@b.c", "mailto", ""},
      {"about:blank", "about", ""},
      {"file:///tmp/x", "file", ""},
      {"no-colon-here", "", ""},
      {":nothing", "", ""},
      {"1http://game.localhost/", "", ""},
      {"ht tp://game.localhost/", "", ""},
  };
  for (const Split& s : kSplits) {
    SCOPED_TRACE(s.text);
    const ParsedUrl url = split_url(s.text);
    EXPECT_EQ(url.scheme, s.scheme);
    EXPECT_EQ(url.host, s.host);
    // The original text is kept byte for byte whatever the split finds, including when scheme and
    // host are both empty.
    EXPECT_EQ(url.text, s.text);
  }
}

}  // namespace
}  // namespace quorvale::policy
