#include "policy/hooks.hpp"

#include <gtest/gtest.h>

#include "fake_clock.hpp"

namespace quorvale::policy {
namespace {

using testing::FakeClock;

AppCfg test_cfg() {
  AppCfg cfg;
  cfg.hosts = {"game.localhost", "www.game.localhost", "proto.localhost"};
  cfg.authInWindow = {"auth.localhost"};
  return cfg;
}

TEST(HookVerdicts, EveryDecision) {
  struct Row {
    NavDecision decision;
    NavigationVerdict navigation;
    NewWindowVerdict new_window;
  };
  constexpr Row kRows[] = {
      {NavDecision::InWindow, NavigationVerdict::Use, NewWindowVerdict::NavigateMain},
      {NavDecision::Launcher, NavigationVerdict::Use, NewWindowVerdict::Nothing},
      {NavDecision::External, NavigationVerdict::IgnoreAndOpen, NewWindowVerdict::Open},
      {NavDecision::Refused, NavigationVerdict::Ignore, NewWindowVerdict::Nothing},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(static_cast<int>(r.decision));
    EXPECT_EQ(navigation_verdict(r.decision), r.navigation);
    EXPECT_EQ(new_window_verdict(r.decision), r.new_window);
  }
}

class HooksTest : public ::testing::Test {
 protected:
  NavigationStep navigate(const char* url) { return navigation_step(cfg_, split_url(url), gate_); }
  NewWindowStep new_window(const char* url) { return new_window_step(cfg_, split_url(url), gate_); }

  AppCfg cfg_ = test_cfg();
  FakeClock clock_;
  ExternalOpenGate gate_{clock_.clock()};
};

TEST_F(HooksTest, NavigationLoadsGameLauncherAndSignInPages) {
  for (const char* url : {"https://game.localhost/play", "quorvale://localhost/index.html",
                          "https://www.auth.localhost/login"}) {
    SCOPED_TRACE(url);
    const NavigationStep step = navigate(url);
    EXPECT_TRUE(step.use);
    EXPECT_FALSE(step.open_external);
  }
}

TEST_F(HooksTest, NavigationToOutsidePageIsDroppedAndOpenedOnce) {
  clock_.set_ms(0);
  NavigationStep step = navigate("http://game.localhost/play");
  EXPECT_FALSE(step.use);
  EXPECT_TRUE(step.open_external);

  clock_.set_ms(100);
  step = navigate("http://game.localhost/play");
  EXPECT_FALSE(step.use);
  EXPECT_FALSE(step.open_external);

  clock_.set_ms(800);
  EXPECT_TRUE(navigate("http://game.localhost/play").open_external);
}

TEST_F(HooksTest, NonWebAddressesDoNothingInEitherHook) {
  for (const char* url : {"mailto:someone@game.localhost", "tel:+6621234567", "file:///etc/passwd",
                          "data:text/plain,x", "blob:https://game.localhost/x", "about:blank"}) {
    SCOPED_TRACE(url);
    const NavigationStep nav = navigate(url);
    EXPECT_FALSE(nav.use);
    EXPECT_FALSE(nav.open_external);
    const NewWindowStep win = new_window(url);
    EXPECT_FALSE(win.navigate_main);
    EXPECT_FALSE(win.open_external);
  }
}

TEST_F(HooksTest, NewWindowOfGamePageReplacesTheMainPage) {
  const NewWindowStep step = new_window("https://game.localhost/shop");
  EXPECT_TRUE(step.navigate_main);
  EXPECT_FALSE(step.open_external);
}

TEST_F(HooksTest, NewWindowToLauncherOriginDoesNothing) {
  for (const char* url : {"quorvale://localhost/index.html", "quorvale://localhost/launcher.js"}) {
    SCOPED_TRACE(url);
    const NewWindowStep step = new_window(url);
    EXPECT_FALSE(step.navigate_main);
    EXPECT_FALSE(step.open_external);
  }
}

TEST_F(HooksTest, NewWindowToOutsidePageOpensItOnceAndLeavesTheGame) {
  clock_.set_ms(0);
  NewWindowStep step = new_window("https://example.com/news");
  EXPECT_FALSE(step.navigate_main);
  EXPECT_TRUE(step.open_external);

  clock_.set_ms(100);
  step = new_window("https://example.com/news");
  EXPECT_FALSE(step.navigate_main);
  EXPECT_FALSE(step.open_external);
}

// A click on a target=_blank link can reach both hooks; the shared gate keeps it to one tab.
TEST_F(HooksTest, BothHooksShareTheGate) {
  clock_.set_ms(0);
  EXPECT_TRUE(new_window("https://example.com/news").open_external);
  clock_.set_ms(50);
  EXPECT_FALSE(navigate("https://example.com/news").open_external);
  clock_.set_ms(60);
  EXPECT_TRUE(navigate("https://example.com/other").open_external);
  clock_.set_ms(70);
  EXPECT_TRUE(new_window("https://example.com/news").open_external);
}

// Pages that are loaded or refused never touch the gate's memory.
TEST_F(HooksTest, OnlyExternalDecisionsConsultTheGate) {
  clock_.set_ms(0);
  EXPECT_TRUE(navigate("https://example.com/a").open_external);
  clock_.set_ms(10);
  navigate("https://game.localhost/play");
  new_window("https://game.localhost/play");
  navigate("mailto:x@example.com");
  clock_.set_ms(20);
  EXPECT_FALSE(navigate("https://example.com/a").open_external);
}

}  // namespace
}  // namespace quorvale::policy
