/*
 * Tests how the policy hooks turn a navigation or new-window request into actions.
 * navigation_verdict and new_window_verdict map a NavDecision and a frame to a verdict, and
 * refuse_response stops a launcher-origin response inside a frame. navigation_step and
 * new_window_step combine the config, the parsed URL and the initiator with two brakes shared by
 * both hooks. ExternalOpenGate refuses the address it last let through until 800 ms have passed.
 * UnpromptedOpenLimit lets the top document's scripts open one outside page per 5 s, and a repeat
 * the gate refuses never reaches it. A FakeClock drives both brakes.
 */
#include "policy/hooks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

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
  // Frame::Top and Frame::Unknown give the same verdicts for every decision.
  constexpr Row kRows[] = {
      {NavDecision::InWindow, NavigationVerdict::Use, NewWindowVerdict::NavigateMain},
      {NavDecision::Launcher, NavigationVerdict::Use, NewWindowVerdict::Nothing},
      {NavDecision::External, NavigationVerdict::IgnoreAndOpen, NewWindowVerdict::Open},
      {NavDecision::Refused, NavigationVerdict::Ignore, NewWindowVerdict::Nothing},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(static_cast<int>(r.decision));
    EXPECT_EQ(navigation_verdict(r.decision, Frame::Top), r.navigation);
    EXPECT_EQ(navigation_verdict(r.decision, Frame::Unknown), r.navigation);
    EXPECT_EQ(new_window_verdict(r.decision), r.new_window);
  }
}

// Only the launcher's origin depends on the frame: in a frame it is dropped, and nothing opens.
TEST(HookVerdicts, InAFrameOnlyTheLauncherChanges) {
  // A launcher page inside a frame is ignored instead of loaded.
  EXPECT_EQ(navigation_verdict(NavDecision::Launcher, Frame::Sub), NavigationVerdict::Ignore);
  EXPECT_EQ(navigation_verdict(NavDecision::InWindow, Frame::Sub), NavigationVerdict::Use);
  EXPECT_EQ(navigation_verdict(NavDecision::External, Frame::Sub), NavigationVerdict::IgnoreAndOpen);
  EXPECT_EQ(navigation_verdict(NavDecision::Refused, Frame::Sub), NavigationVerdict::Ignore);
}

TEST(RefuseResponse, TheLauncherOriginOnlyAsTheTopDocument) {
  const AppCfg cfg = test_cfg();
  struct Row {
    const char* url;
    Frame frame;
    bool refused;
  };
  // Only launcher-origin responses inside a frame are refused; the same page on top passes.
  constexpr Row kRows[] = {
      {"quorvale://localhost/index.html", Frame::Sub, true},
      {"quorvale://localhost/launcher.js", Frame::Sub, true},
      {"quorvale://localhost/recovery.html", Frame::Sub, true},
      {"quorvale://localhost/index.html", Frame::Top, false},
      // Anything else was screened when its navigation began; its response is not ours to stop.
      {"https://quorvale.localhost/index.html", Frame::Sub, false},
      {"https://game.localhost/frame", Frame::Sub, false},
      {"https://auth.localhost/login", Frame::Sub, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(std::string(r.url) + (r.frame == Frame::Sub ? " in a frame" : " on top"));
    EXPECT_EQ(refuse_response(cfg, split_url(r.url), r.frame), r.refused);
  }
}

// As WebKit reports them: the player's click (in any frame), the window's own scripts, the
// launcher page's hand-over, and a navigation whose frame WebKit does not name.
constexpr Initiator kPlayer{.by_player = true};
// Initiators without by_player are scripts, and the frame field tells whose script it is.
constexpr Initiator kTopScript{.frame = Frame::Top};
constexpr Initiator kFrameScript{.frame = Frame::Sub};
constexpr Initiator kUnnamedScript{.frame = Frame::Unknown};
constexpr Initiator kLauncher{.from_launcher = true};

class HooksTest : public ::testing::Test {
 protected:
  // Both helpers share cfg_, gate_ and limit_, so the calls inside one test see each other's
  // openings.
  NavigationStep navigate(const char* url, const Initiator& who = kPlayer) {
    return navigation_step(cfg_, split_url(url), who, gate_, limit_);
  }
  NewWindowStep new_window(const char* url, const Initiator& who = kPlayer) {
    return new_window_step(cfg_, split_url(url), who, gate_, limit_);
  }

  AppCfg cfg_ = test_cfg();
  FakeClock clock_;
  // Gate and limit read the same fake clock, which starts at one hour and moves only through
  // set_ms.
  ExternalOpenGate gate_{clock_.clock()};
  UnpromptedOpenLimit limit_{clock_.clock()};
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

// Either hook: an outside address never loads here (nor replaces the main page), and it opens
// once, again only after the gate's 800 ms.
TEST_F(HooksTest, OutsidePageIsNotLoadedAndOpensOncePerGatePeriod) {
  struct Outcome {
    bool loads = false;
    bool opens = false;
  };
  struct Hook {
    const char* name;
    const char* url;
    std::function<Outcome(const char*)> step;
  };
  const Hook hooks[] = {
      {"navigation", "http://game.localhost/play",
       [this](const char* url) {
         const NavigationStep s = navigate(url);
         return Outcome{s.use, s.open_external};
       }},
      {"new window", "https://example.com/news",
       [this](const char* url) {
         const NewWindowStep s = new_window(url);
         return Outcome{s.navigate_main, s.open_external};
       }},
  };
  // Each hook starts 10 s after the previous one, well past the gate's 800 ms, so it begins with a
  // clear gate.
  long start = 0;
  for (const Hook& hook : hooks) {
    SCOPED_TRACE(hook.name);
    // Same address each time: it opens at 0, is refused at 100 and opens again at 800.
    for (auto [at, opens] : {std::pair{0, true}, {100, false}, {800, true}}) {
      SCOPED_TRACE(at);
      clock_.set_ms(start + at);
      const Outcome o = hook.step(hook.url);
      EXPECT_FALSE(o.loads);
      EXPECT_EQ(o.opens, opens);
    }
    start += 10000;
  }
}

TEST_F(HooksTest, NonWebAddressesDoNothingInEitherHook) {
  // None of these addresses loads or opens, from either hook.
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
  // A game page asked for in a new window replaces the main page instead.
  const NewWindowStep step = new_window("https://game.localhost/shop");
  EXPECT_TRUE(step.navigate_main);
  EXPECT_FALSE(step.open_external);
}

TEST_F(HooksTest, NewWindowToLauncherOriginDoesNothing) {
  for (const char* url : {"quorvale://localhost/index.html", "quorvale://localhost/launcher.js"}) {
    SCOPED_TRACE(url);
    // The launcher origin in a new window neither navigates nor opens.
    const NewWindowStep step = new_window(url);
    EXPECT_FALSE(step.navigate_main);
    EXPECT_FALSE(step.open_external);
  }
}

// A click on a target=_blank link can reach both hooks; the shared gate keeps it to one tab.
TEST_F(HooksTest, BothHooksShareTheGate) {
  // The gate remembers only the last address it let through: news opens at 0 and is refused at 50,
  // other opens at 60 and takes its place, so news opens again at 70.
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
  // The opening at 0 is the gate's memory. The loads and refusals at 10 must not change it, so the
  // repeat at 20 is refused.
  EXPECT_TRUE(navigate("https://example.com/a").open_external);
  clock_.set_ms(10);
  navigate("https://game.localhost/play");
  new_window("https://game.localhost/play");
  navigate("mailto:x@example.com");
  clock_.set_ms(20);
  EXPECT_FALSE(navigate("https://example.com/a").open_external);
}

TEST_F(HooksTest, WhoStartedAnOutsideOpeningDecidesWhetherATabOpens) {
  struct Row {
    const char* who;
    Initiator initiator;
    bool opens;
  };
  // Player clicks from any frame, the launcher's hand-over and the top document's scripts may
  // open; a script in a frame, named or not, never does.
  const Row kRows[] = {
      {"the player, top document", {.by_player = true, .frame = Frame::Top}, true},
      {"the player, in a frame", {.by_player = true, .frame = Frame::Sub}, true},
      {"the player, frame not named", kPlayer, true},
      {"the launcher's hand-over", kLauncher, true},
      {"the top document's script", kTopScript, true},
      {"a frame's script", kFrameScript, false},
      {"a script in a frame not named", kUnnamedScript, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.who);
    // A fresh window each time: the brakes hold nothing yet.
    FakeClock clock;
    ExternalOpenGate gate(clock.clock());
    UnpromptedOpenLimit limit(clock.clock());
    const ParsedUrl url = split_url("https://ads.example.com/landing");
    const NavigationStep nav = navigation_step(cfg_, url, r.initiator, gate, limit);
    EXPECT_FALSE(nav.use);
    EXPECT_EQ(nav.open_external, r.opens);
    // 10 s later both the gate and the 5 s budget have cleared, so the new-window hook is checked
    // on its own.
    clock.set_ms(10'000);
    EXPECT_EQ(new_window_step(cfg_, url, r.initiator, gate, limit).open_external, r.opens);
  }
}

// The reported page: outside frames and a script walking ten outside addresses, with no click.
TEST_F(HooksTest, APageThatOpensAddressesByItselfGetsOneTab) {
  int opened = 0;
  // Scripts in an unnamed frame never open, so these three navigations add nothing.
  for (int i = 0; i < 3; ++i) {
    clock_.set_ms(i);
    opened += navigate(("https://ads" + std::to_string(i) + ".example.com/frame").c_str(), kUnnamedScript)
                  .open_external;
  }
  for (int i = 0; i < 10; ++i) {
    clock_.set_ms(10 + 100 * i);
    const std::string url = "https://tab" + std::to_string(i) + ".example.com/";
    opened += navigate(url.c_str(), kUnnamedScript).open_external;
    // Only the top script's first new window, at 10 ms, opens; the others at 110 to 910 ms fall
    // inside its 5 s budget.
    opened += new_window(url.c_str(), kTopScript).open_external;
  }
  EXPECT_EQ(opened, 1);
}

TEST_F(HooksTest, UnpromptedOpeningsOfTheTopDocumentOnePerFiveSeconds) {
  // Top-script openings pass at 0 and 5000 but not at 1000, 4999 or 6000, so the budget frees up
  // exactly 5000 ms after the last opening.
  clock_.set_ms(0);
  EXPECT_TRUE(new_window("https://example.com/a", kTopScript).open_external);
  clock_.set_ms(1000);
  EXPECT_FALSE(new_window("https://example.com/b", kTopScript).open_external);
  // The player's own clicks neither wait for the budget nor spend it.
  clock_.set_ms(2000);
  // The player's click opens at 2000 and leaves the budget as it was.
  EXPECT_TRUE(navigate("https://example.com/c").open_external);
  clock_.set_ms(4999);
  EXPECT_FALSE(new_window("https://example.com/d", kTopScript).open_external);
  clock_.set_ms(5000);
  EXPECT_TRUE(new_window("https://example.com/e", kTopScript).open_external);
  clock_.set_ms(6000);
  EXPECT_FALSE(new_window("https://example.com/f", kTopScript).open_external);
}

// The 800 ms gate stands in front: a repeat it refuses costs nothing of the 5 s budget, and a
// frame's dropped opening leaves the gate's memory alone.
TEST_F(HooksTest, RefusedOpeningsSpendNothing) {
  clock_.set_ms(0);
  EXPECT_TRUE(navigate("https://example.com/a").open_external);
  clock_.set_ms(100);
  // The gate refuses this repeat of a within 800 ms, so the budget stays unspent and b opens at
  // 200.
  EXPECT_FALSE(new_window("https://example.com/a", kTopScript).open_external);
  clock_.set_ms(200);
  EXPECT_TRUE(new_window("https://example.com/b", kTopScript).open_external);

  clock_.set_ms(300);
  // A frame's script never opens and does not set the gate, so the player's c at 310 opens.
  EXPECT_FALSE(navigate("https://example.com/c", kFrameScript).open_external);
  clock_.set_ms(310);
  EXPECT_TRUE(navigate("https://example.com/c").open_external);
}

// The launcher page's hand-over to an outside start URL opens even right after an unprompted
// opening used the budget.
TEST_F(HooksTest, TheLauncherHandOverIsNotBudgeted) {
  clock_.set_ms(0);
  EXPECT_TRUE(new_window("https://example.com/a", kTopScript).open_external);
  clock_.set_ms(100);
  EXPECT_TRUE(navigate("https://play.example.com/", kLauncher).open_external);
}

TEST_F(HooksTest, TheLauncherOriginNeverLoadsInAFrame) {
  for (const char* url : {"quorvale://localhost/index.html", "quorvale://localhost/launcher.js"}) {
    SCOPED_TRACE(url);
    // Inside a subframe the launcher origin neither loads nor opens, whether the player or a
    // script asked; with the frame on top or unnamed, it loads.
    for (const Initiator& who : {Initiator{.by_player = true, .frame = Frame::Sub}, kFrameScript}) {
      const NavigationStep step = navigate(url, who);
      EXPECT_FALSE(step.use);
      EXPECT_FALSE(step.open_external);
    }
    EXPECT_TRUE(navigate(url, kUnnamedScript).use);
    EXPECT_TRUE(navigate(url, kTopScript).use);
  }
}

}  // namespace
}  // namespace quorvale::policy
