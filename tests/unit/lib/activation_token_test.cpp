/*
 * Checks activation_token_from_env, which reads the Wayland activation token and then the X11
 * startup id through a lookup function, returning the first well-formed one or an empty string.
 */
#include "lib/activation_token.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quorvale {
namespace {

TEST(ActivationToken, WaylandsFirstThenX11sAndOnlyWellFormedOnes) {
  // A token of exactly kMaxActivationTokenBytes passes and one more byte rejects it. An empty
  // value, a line break or a non-ASCII byte makes that variable unusable, and the X11 one is tried
  // next.
  const std::string longest(kMaxActivationTokenBytes, 'k');
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string expected;
  } cases[] = {
      {"none", {}, ""},
      {"X11 startup id",
       {{"DESKTOP_STARTUP_ID", "launcher/quorvale/42-0-host_TIME123456"}},
       "launcher/quorvale/42-0-host_TIME123456"},
      {"Wayland token wins",
       {{"XDG_ACTIVATION_TOKEN", "kwin-7"}, {"DESKTOP_STARTUP_ID", "x11-id"}},
       "kwin-7"},
      {"empty Wayland token: the X11 one",
       {{"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", "x11-id"}},
       "x11-id"},
      {"longest accepted", {{"XDG_ACTIVATION_TOKEN", longest}}, longest},
      {"one byte too long", {{"XDG_ACTIVATION_TOKEN", longest + "k"}}, ""},
      {"a line break", {{"XDG_ACTIVATION_TOKEN", "a\nb"}, {"DESKTOP_STARTUP_ID", "x11-id"}}, "x11-id"},
      {"not ASCII", {{"DESKTOP_STARTUP_ID", "r\xc3\xa9seau"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case supplies its own lookup: a name missing from the map reads as unset (nullopt),
    // which differs from a variable set to an empty string.
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.vars.find(name);
      return it == c.vars.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(activation_token_from_env(env), c.expected);
  }
}

}  // namespace
}  // namespace quorvale
