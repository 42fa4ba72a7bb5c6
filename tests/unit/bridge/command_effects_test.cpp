/*
 * Checks the pure decision functions behind bridge commands: the boot reply text, whether a
 * language request is stored, what the start-full-screen toggle does, and what probe mode reports.
 * Each function takes plain values and returns one result, which the tests compare as a whole, so
 * exact outputs are fixed without any window or settings store.
 */
#include "bridge/core/command_effects.hpp"

#include <gtest/gtest.h>

namespace quorvale::bridge {
namespace {

TEST(BootResult, CompactWithMembersInOrder) {
  EXPECT_EQ(boot_result_text("https://game.localhost/play", "", "1.1.2"),
            R"({"start":"https://game.localhost/play","lang":"","ver":"1.1.2"})");
  // The start URL is passed through unvalidated, and escaped as JSON.
  EXPECT_EQ(boot_result_text("not a \"url\"", "en", "1.1.2"),
            R"({"start":"not a \"url\"","lang":"en","ver":"1.1.2"})");
}

TEST(DecideLang, StoresOnlyAChangedEnOrTh) {
  struct Case {
    const char* stored;
    const char* requested;
    LangDecision expected;
  };
  const Case cases[] = {
      {"", "th", {true, "th"}},  // first start: empty always differs
      {"", "en", {true, "en"}}, {"th", "en", {true, "en"}}, {"en", "th", {true, "th"}}, {"en", "en", {}},
      {"th", "th", {}},         {"th", "EN", {}},           {"th", "en-US", {}},        {"th", "", {}},
      {"en", "de", {}},         {"th", " en", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " <- " + c.requested);
    EXPECT_EQ(decide_lang(c.stored, c.requested), c.expected);
  }
  // The view holds three bytes, "en" plus a NUL, so it is not exactly "en" and nothing is stored;
  // the comparison uses the view's full length.
  EXPECT_EQ(decide_lang("th", std::string_view("en\0", 3)), LangDecision{});
}

TEST(StartFull, TurningOnEntersFullScreenTurningOffKeepsTheMode) {
  // Going from off to on sets the option and enters full screen unless the second input says the
  // window already is; an unknown state (nullopt) counts as not full screen. Going from on to off
  // only clears the option.
  EXPECT_EQ(decide_start_full(false, false), (StartFullDecision{true, true}));
  EXPECT_EQ(decide_start_full(false, std::nullopt), (StartFullDecision{true, true}));
  EXPECT_EQ(decide_start_full(false, true), (StartFullDecision{true, false}));
  EXPECT_EQ(decide_start_full(true, true), (StartFullDecision{false, false}));
  EXPECT_EQ(decide_start_full(true, false), (StartFullDecision{false, false}));
}

TEST(DecideProbe, ReportsOnlyInProbeModeAndQuitsOnlyOnOne) {
  DeskProbeArgs args{"https://game.localhost/play", "Quorvale ua=x", "Mozilla QuorvaleDesktop/1.1.2", true};
  const std::string report =
      "\nprobe url=https://game.localhost/play title=Quorvale ua=x desktopUa=true ua=Mozilla "
      "QuorvaleDesktop/1.1.2\n";

  // When the second argument is false nothing is reported, even with "1"; when it is true the
  // report is always built, and quitting needs exactly the string "1".
  EXPECT_EQ(decide_probe(args, false, "1"), ProbeDecision{});
  EXPECT_EQ(decide_probe(args, true, std::nullopt), (ProbeDecision{report, false}));
  EXPECT_EQ(decide_probe(args, true, "yes"), (ProbeDecision{report, false}));
  EXPECT_EQ(decide_probe(args, true, "1"), (ProbeDecision{report, true}));
}

}  // namespace
}  // namespace quorvale::bridge
