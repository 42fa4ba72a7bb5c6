/*
 * Checks parse_app_config, which reads the app's JSON settings into a struct or returns an error
 * that starts with the settings file's path and names the faulty member and its position. It also
 * checks parse_background for the window colour and the two user-agent helpers. kValid is a
 * well-formed document with deliberate extras, and each fault case makes it by one string
 * replacement.
 */
#include "lib/config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/user_agent.hpp"

namespace quorvale {
namespace {

// Reads a whole file into a string; if the file cannot be opened the result is empty, which then
// fails parsing.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds an unknown nested member, a decimal height, and "Name", which differs from "name" only in
// case, to show that members are matched exactly and unknown ones are skipped.
constexpr const char* kValid = R"({
  "name": "Quorvale", "start": "https://game.localhost/play", "uaToken": "QuorvaleDesktop",
  "hosts": ["game.localhost"], "authInWindow": ["auth.localhost"],
  "window": {"width": 1280, "height": 800.0, "minWidth": 800, "minHeight": 500, "background": "#1b1712",
             "extra": [1, {"x": null}]},
  "download": {"url": "u", "latest": "l", "feed": "f", "bucket": "b", "legacy": "p"},
  "Name": 5
})";

TEST(AppConfig, ShippedAndTestDocumentsParse) {
  // The first path climbs from the fixtures directory to the shipped settings, and both documents
  // must list three hosts.
  for (const char* file : {"/../../desktop/app.json", "/app.json"}) {
    SCOPED_TRACE(file);
    auto cfg = parse_app_config(read(std::string(QV_FIXTURES_DIR) + file));
    ASSERT_TRUE(cfg) << cfg.error().message;
    EXPECT_EQ(cfg->name, "Quorvale");
    EXPECT_EQ(cfg->hosts.size(), 3u);
    EXPECT_EQ(cfg->window.width, 1280.0);
    EXPECT_EQ(cfg->window.minHeight, 500.0);
  }
}

TEST(AppConfig, UnknownMembersAreSkippedAndNumbersMayBeDecimals) {
  auto cfg = parse_app_config(kValid);
  ASSERT_TRUE(cfg) << cfg.error().message;
  EXPECT_EQ(cfg->window.width, 1280.0);
  EXPECT_EQ(cfg->window.height, 800.0);
  EXPECT_EQ(cfg->authInWindow, std::vector<std::string>{"auth.localhost"});
}

TEST(AppConfig, FaultsNameTheMemberAndPosition) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;  // a part of the message after "desktop/app.json"
  };
  const std::string v = kValid;
  // Replaces only the first occurrence, and each from string must occur in kValid, because a
  // failed find would pass npos to replace.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = v;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const Case cases[] = {
      {"missing top-level", replace(R"("authInWindow": ["auth.localhost"],)", ""),
       "missing member `authInWindow` at line 8"},
      {"missing nested", replace(R"("minHeight": 500, )", ""),
       "missing member `minHeight` at line 5 column 39"},
      {"duplicate", replace(R"("uaToken": "QuorvaleDesktop",)", R"("uaToken": "a", "uaToken": "b",)"),
       "duplicate member `uaToken` at line 2"},
      {"wrong type", replace(R"("width": 1280)", R"("width": "1280")"), "invalid type for `width`"},
      {"wrong element type", replace(R"(["game.localhost"])", R"(["game.localhost", 3])"), "`hosts`"},
      {"trailing text", v + "\n x", "line 9, column 2"},
      {"malformed", "{\"name\": }", "line 1, column 10"},
      {"not an object", "[]", "expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cfg = parse_app_config(c.text);
    ASSERT_FALSE(cfg);
    EXPECT_EQ(cfg.error().message.rfind("desktop/app.json", 0), 0u) << cfg.error().message;
    EXPECT_NE(cfg.error().message.find(c.expected), std::string::npos) << cfg.error().message;
  }
}

TEST(AppConfig, BackgroundColour) {
  struct Case {
    const char* text;
    Rgba expected;
  };
  // Parsing is lenient: leading '#' characters are dropped and each pair is read as hex. A pair
  // that cannot be read gives 0, and "+f" reads as 0x0f. Missing pairs give 0, extra digits are
  // ignored, and alpha is always 255.
  const Case cases[] = {
      {"#1b1712", {0x1b, 0x17, 0x12, 255}},
      {"1b1712", {0x1b, 0x17, 0x12, 255}},
      {"##1b1712", {0x1b, 0x17, 0x12, 255}},
      {"#1b17", {0x1b, 0x17, 0, 255}},
      {"#zz1712", {0, 0x17, 0x12, 255}},
      {"#+f1712", {0x0f, 0x17, 0x12, 255}},
      {"#1b1712ffee", {0x1b, 0x17, 0x12, 255}},
      {"", {0, 0, 0, 255}},
      {"#\xc3\xa9"
       "1712",
       {0, 0x17, 0x12, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_background(c.text), c.expected);
  }
}

// compose_user_agent trims the spaces around the token before appending it, with the version, to a
// fixed WebKit-style agent, while product_token joins the raw token and the version with a slash.
TEST(UserAgent, TokenIsTrimmedInTheAgentButNotInTheProductToken) {
  EXPECT_EQ(compose_user_agent("  QuorvaleDesktop ", "1.1.2"),
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
            "Safari/605.1.15 QuorvaleDesktop/1.1.2");
  EXPECT_EQ(product_token("  QuorvaleDesktop ", "1.1.2"), "  QuorvaleDesktop /1.1.2");
}

}  // namespace
}  // namespace quorvale
