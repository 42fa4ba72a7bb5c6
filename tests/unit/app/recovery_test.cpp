#include "app/recovery.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

using std::chrono::seconds;
using Clock = CrashRecovery::Clock;

TEST(Rendering, TheSwitchAndTheRenderNode) {
  struct Case {
    std::optional<std::string> env;
    bool node;
    Rendering expected;
  } cases[] = {
      {std::nullopt, true, Rendering::Default}, {std::nullopt, false, Rendering::Safe},
      {"auto", true, Rendering::Default},       {"auto", false, Rendering::Safe},
      {"gpu", false, Rendering::Default},       {"safe", true, Rendering::Safe},
      // Unknown values are the default, auto; the words are exact.
      {"GPU", false, Rendering::Safe},          {"safe ", true, Rendering::Default},
      {"", false, Rendering::Safe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)") + (c.node ? " with" : " without") + " a render node");
    EXPECT_EQ(choose_rendering(c.env, c.node), c.expected);
  }
}

TEST(CrashRecovery, ReloadsTwiceAMinuteAndFallsBackToSafeAfterTwoEarlyEnds) {
  using D = CrashRecovery::Decision;
  const Clock::time_point t0{};
  CrashRecovery r(t0);
  EXPECT_EQ(r.on_crash(t0 + seconds(10), Rendering::Default), (D{true, false}));
  EXPECT_EQ(r.on_crash(t0 + seconds(20), Rendering::Default), (D{true, true})) << "second end in the first minute";
  EXPECT_EQ(r.on_crash(t0 + seconds(30), Rendering::Safe), (D{false, false})) << "third within 60 s: wait";
  EXPECT_EQ(r.on_crash(t0 + seconds(69), Rendering::Safe), (D{false, false})) << "the first reload is 59 s old";
  EXPECT_EQ(r.on_crash(t0 + seconds(70), Rendering::Safe), (D{true, false})) << "60 s after the first reload";
}

TEST(CrashRecovery, LateEndsNeverSwitchTheRendering) {
  const Clock::time_point t0{};
  CrashRecovery r(t0);
  EXPECT_FALSE(r.on_crash(t0 + seconds(50), Rendering::Default).switch_to_safe);
  auto second = r.on_crash(t0 + seconds(61), Rendering::Default);
  EXPECT_TRUE(second.reload);
  EXPECT_FALSE(second.switch_to_safe) << "only one end within a minute of start-up";
  CrashRecovery late(t0);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(late.on_crash(t0 + seconds(100 * i), Rendering::Default).switch_to_safe);
}

TEST(CrashRecovery, RecoveryPageInTheInterfaceLanguage) {
  EXPECT_EQ(recovery_page_url("en"), "quorvale://localhost/recovery.html?lang=en");
  for (const char* other : {"th", "", "EN", "en&x=1"}) {
    EXPECT_EQ(recovery_page_url(other), "quorvale://localhost/recovery.html?lang=th") << other;
  }
}

}  // namespace
}  // namespace quorvale
