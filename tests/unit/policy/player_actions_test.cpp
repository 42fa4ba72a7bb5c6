#include "policy/core/player_actions.hpp"

#include <gtest/gtest.h>

#include "fake_clock.hpp"

namespace quorvale::policy {
namespace {

using testing::FakeClock;

// Each press is one action, spent once on a browser tab and once on a save dialog, in any order.
TEST(PlayerActions, EachPressGivesOneTabAndOneSaveDialog) {
  FakeClock clock;
  PlayerActions actions(clock.clock());
  EXPECT_EQ(actions.current(), std::nullopt);

  actions.pressed();
  const auto first = actions.current();
  ASSERT_TRUE(first);
  EXPECT_TRUE(actions.spend(*first, Use::SaveDialog));
  EXPECT_FALSE(actions.spend(*first, Use::SaveDialog));
  EXPECT_TRUE(actions.unspent(*first, Use::BrowserTab));
  EXPECT_TRUE(actions.spend(*first, Use::BrowserTab));
  EXPECT_FALSE(actions.unspent(*first, Use::BrowserTab));

  actions.pressed();
  const auto second = actions.current();
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_TRUE(actions.spend(*second, Use::BrowserTab));
  // An older action that a navigation noted still gives its own dialog once.
  actions.pressed();
  EXPECT_FALSE(actions.spend(*first, Use::SaveDialog));
  EXPECT_TRUE(actions.spend(*second, Use::SaveDialog));
}

TEST(PlayerActions, APressCountsForAWhileAndAClockThatWentBackKeepsIt) {
  FakeClock clock;
  PlayerActions actions(clock.clock());
  clock.set_ms(1000);
  actions.pressed();
  clock.set_ms(5999);
  EXPECT_TRUE(actions.current());
  clock.set_ms(6000);
  EXPECT_FALSE(actions.current());
  clock.set_ms(500);
  EXPECT_TRUE(actions.current());
}

// Only the latest few spent actions are remembered; older ones never become unspent again.
TEST(PlayerActions, ForgottenActionsStaySpent) {
  FakeClock clock;
  PlayerActions actions(clock.clock());
  actions.pressed();
  const auto unused = *actions.current();
  for (int i = 0; i < 40; ++i) {
    actions.pressed();
    EXPECT_TRUE(actions.spend(*actions.current(), Use::BrowserTab));
  }
  actions.pressed();
  const auto latest = *actions.current();
  EXPECT_FALSE(actions.unspent(unused, Use::BrowserTab));
  EXPECT_TRUE(actions.unspent(unused, Use::SaveDialog));
  EXPECT_TRUE(actions.spend(latest, Use::BrowserTab));
  EXPECT_FALSE(actions.spend(latest - 20, Use::BrowserTab));
}

}  // namespace
}  // namespace quorvale::policy
