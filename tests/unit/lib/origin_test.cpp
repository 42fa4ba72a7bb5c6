#include "lib/origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvale {
namespace {

// The one reading of a URL's origin that the navigation policy, the access rules and the window
// title share; their own tables show what each makes of it.
TEST(ClassifyOrigin, SchemeHostPortAndTheLauncher) {
  struct Case {
    const char* url;
    Origin expected;
  };
  const Case cases[] = {
      {"quorvale://localhost/index.html", {"quorvale", "localhost", "", true}},
      {"quorvale://localhost", {"quorvale", "localhost", "", true}},
      {"quorvale://localhost:/x", {"quorvale", "localhost", "", true}},
      {"Quorvale://localhost/x", {"Quorvale", "localhost", "", true}},
      {"quorvale://localhost:1/x", {"quorvale", "localhost", "1", false}},
      {"quorvale://u@localhost/x", {"quorvale", "localhost", "", true}},
      {"quorvale://localhost.evil/x", {"quorvale", "localhost.evil", "", false}},
      {"quorvale:/index.html", {"quorvale", "", "", false}},
      // The alias host over the web is no launcher: anything may answer on a loopback port.
      {"https://quorvale.localhost/index.html", {"https", "quorvale.localhost", "", false}},
      {"http://quorvale.localhost:8080/", {"http", "quorvale.localhost", "8080", false}},
      {"https://u:p@game.localhost:8443/a?b#c", {"https", "game.localhost", "8443", false}},
      {"https://[::1]:8080/", {"https", "[::1]", "8080", false}},
      // A backslash ends a web URL's authority, as a browser reads it, but not a custom one's.
      {"https://evil.com\\@game.localhost/", {"https", "evil.com", "", false}},
      {"HTTPS://evil.com\\@game.localhost/", {"HTTPS", "evil.com", "", false}},
      {"quorvale://localhost\\@x/", {"quorvale", "x", "", false}},
      {"about:blank", {"about", "", "", false}},
      {"1http://game.localhost/", {"", "", "", false}},
      {"no-colon-here", {"", "", "", false}},
      {"", {"", "", "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(classify_origin(c.url), c.expected);
  }
}

// The one game-host rule that the navigation policy and the window title share.
TEST(GameHost, LowerCasedHostEqualsAnEntryExactly) {
  const std::vector<std::string> hosts{"game.localhost", "www.game.localhost", "Proto.localhost"};
  struct Case {
    const char* url;
    bool host;  // is_game_host of the URL's host
    bool page;  // is_game_page
  };
  const Case cases[] = {
      {"https://game.localhost/play", true, true},
      {"https://GAME.Localhost/play", true, true},  // the host is compared in lower case
      {"HTTPS://www.game.localhost:8443/", true, true},
      {"http://game.localhost/", true, false},  // a game host, but no game page over http
      {"wss://game.localhost/", true, false},
      {"https://proto.localhost/", false, false},  // an entry with upper case never matches
      {"https://sub.game.localhost/", false, false},
      {"https://evilgame.localhost/", false, false},
      {"https://game.localhost.evil.com/", false, false},
      {"https://game.localhost@evil.com/", false, false},
      {"https://evil.com\\@game.localhost/", false, false},
      {"https:game.localhost", false, false},  // no authority, no host
      {"about:blank", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Origin o = classify_origin(c.url);
    EXPECT_EQ(is_game_host(hosts, o.host), c.host);
    EXPECT_EQ(is_game_page(hosts, o), c.page);
  }
  EXPECT_FALSE(is_game_host(std::vector<std::string>{""}, ""));
}

// The shell's own pages and the web's, as every part of the shell tells them apart.
TEST(BuiltinPages, AddressesAndWhatIsTheWebs) {
  EXPECT_EQ(launcher_url(), "quorvale://localhost/index.html");
  EXPECT_EQ(builtin_page_url(kTroublePagePath), "quorvale://localhost/recovery.html");
  struct Case {
    const char* url;
    bool trouble_page;  // is_builtin_page(url, kTroublePagePath)
    bool web;           // is_web_address
  };
  const Case cases[] = {
      {"quorvale://localhost/recovery.html?lang=th&kind=offline", true, false},
      {"quorvale://localhost/recovery.html#x", true, false},
      {"QUORVALE://localhost/recovery.html", true, false},
      {"quorvale://localhost:1/recovery.html", false, false},  // another origin
      {"quorvale://localhost/recovery.html/x", false, false},
      {"quorvale://localhost/index.html", false, false},
      {"https://localhost/recovery.html", false, true},
      {"https://game.localhost/", false, true},
      {"HTTP://game.localhost/", false, true},
      {"http://x", false, true},
      {"about:blank", false, false},
      {"file:///etc/passwd", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_builtin_page(c.url, kTroublePagePath), c.trouble_page);
    EXPECT_EQ(is_web_address(c.url), c.web);
  }
}

}  // namespace
}  // namespace quorvale
