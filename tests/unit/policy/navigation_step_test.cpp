#include "policy/core/navigation_step.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fake_clock.hpp"

namespace quorvale::policy {

// A failed expectation names the step that came back.
void PrintTo(Step step, std::ostream* os) {
  switch (step) {
    case Step::Load:
      *os << "Load";
      return;
    case Step::LoadInMain:
      *os << "LoadInMain";
      return;
    case Step::OpenOutside:
      *os << "OpenOutside";
      return;
    case Step::Drop:
      *os << "Drop";
      return;
  }
  *os << "Step(" << static_cast<int>(step) << ")";
}

namespace {

using testing::FakeClock;

AppCfg test_cfg() {
  AppCfg cfg;
  cfg.hosts = {"game.localhost", "www.game.localhost", "proto.localhost"};
  cfg.authInWindow = {"auth.localhost"};
  return cfg;
}

// Addresses of each class, as each hook decides them for the player's click, in the top document
// or one that WebKit does not name.
TEST(Decide, EveryClassInEitherHook) {
  const AppCfg cfg = test_cfg();
  struct Row {
    const char* url;
    Step navigation;
    Step new_window;
  };
  constexpr Row kRows[] = {
      {"https://game.localhost/play", Step::Load, Step::LoadInMain},
      {"https://game.localhost/shop", Step::Load, Step::LoadInMain},
      {"https://www.auth.localhost/login", Step::Load, Step::LoadInMain},
      {"quorvale://localhost/index.html", Step::Load, Step::Drop},
      {"quorvale://localhost/launcher.js", Step::Load, Step::Drop},
      {"https://example.com/news", Step::OpenOutside, Step::OpenOutside},
      // No web address does anything in either hook.
      {"mailto:someone@game.localhost", Step::Drop, Step::Drop},
      {"tel:+6621234567", Step::Drop, Step::Drop},
      {"file:///etc/passwd", Step::Drop, Step::Drop},
      {"data:text/plain,x", Step::Drop, Step::Drop},
      {"blob:https://game.localhost/x", Step::Drop, Step::Drop},
      {"about:blank", Step::Drop, Step::Drop},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.url);
    for (Frame frame : {Frame::Top, Frame::Unknown}) {
      FakeClock clock;
      Brakes brakes(clock.clock());
      const Initiator who{.by_player = true, .frame = frame};
      brakes.actions.pressed();
      EXPECT_EQ(decide(cfg, split_url(r.url), Request::Navigation, who, brakes), r.navigation);
      clock.set_ms(1000);
      brakes.actions.pressed();
      EXPECT_EQ(decide(cfg, split_url(r.url), Request::NewWindow, who, brakes), r.new_window);
    }
  }
}

// Only the launcher's origin depends on the frame: in a frame it is dropped, and nothing opens.
TEST(Decide, InAFrameOnlyTheLauncherChanges) {
  const AppCfg cfg = test_cfg();
  FakeClock clock;
  Brakes brakes(clock.clock());
  const Initiator click{.by_player = true, .frame = Frame::Sub};
  auto in_frame = [&](const char* url) {
    brakes.actions.pressed();
    return decide(cfg, split_url(url), Request::Navigation, click, brakes);
  };
  EXPECT_EQ(in_frame("quorvale://localhost/index.html"), Step::Drop);
  EXPECT_EQ(in_frame("https://game.localhost/play"), Step::Load);
  EXPECT_EQ(in_frame("https://example.com/news"), Step::OpenOutside);
  EXPECT_EQ(in_frame("mailto:someone@game.localhost"), Step::Drop);
}

TEST(RefuseResponse, TheLauncherOriginOnlyAsTheTopDocument) {
  const AppCfg cfg = test_cfg();
  struct Row {
    const char* url;
    Frame frame;
    bool refused;
  };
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

// As WebKit reports them: the player's click (in any frame), the window's own scripts, and a
// navigation whose frame WebKit does not name.
constexpr Initiator kPlayer{.by_player = true};
constexpr Initiator kTopScript{.frame = Frame::Top};
constexpr Initiator kFrameScript{.frame = Frame::Sub};
constexpr Initiator kUnnamedScript{.frame = Frame::Unknown};

class NavigationStepTest : public ::testing::Test {
 protected:
  // A request that WebKit flags as the player's comes with a press of its own, unless `same`
  // says it belongs to the press before.
  Step navigate(const char* url, const Initiator& who = kPlayer, bool same = false) {
    if (who.by_player && !same) brakes_.actions.pressed();
    return decide(cfg_, split_url(url), Request::Navigation, who, brakes_);
  }
  Step new_window(const char* url, const Initiator& who = kPlayer, bool same = false) {
    if (who.by_player && !same) brakes_.actions.pressed();
    return decide(cfg_, split_url(url), Request::NewWindow, who, brakes_);
  }

  AppCfg cfg_ = test_cfg();
  FakeClock clock_;
  Brakes brakes_{clock_.clock()};
};

// Either hook: an outside address never loads here (nor replaces the main page), and it opens
// once, again only after the gate's span.
TEST_F(NavigationStepTest, OutsidePageIsNotLoadedAndOpensOncePerGatePeriod) {
  struct Hook {
    const char* name;
    const char* url;
    Request request;
  };
  const Hook hooks[] = {
      {"navigation", "http://game.localhost/play", Request::Navigation},
      {"new window", "https://example.com/news", Request::NewWindow},
  };
  long start = 0;
  for (const Hook& hook : hooks) {
    SCOPED_TRACE(hook.name);
    for (auto [at, step] : {std::pair{0, Step::OpenOutside}, {100, Step::Drop}, {800, Step::OpenOutside}}) {
      SCOPED_TRACE(at);
      clock_.set_ms(start + at);
      EXPECT_EQ(hook.request == Request::Navigation ? navigate(hook.url) : new_window(hook.url), step);
    }
    start += 10000;
  }
}

// A click on a target=_blank link can reach both hooks; the shared gate keeps it to one tab.
TEST_F(NavigationStepTest, BothHooksShareTheGate) {
  clock_.set_ms(0);
  EXPECT_EQ(new_window("https://example.com/news"), Step::OpenOutside);
  clock_.set_ms(50);
  EXPECT_EQ(navigate("https://example.com/news"), Step::Drop);
  clock_.set_ms(60);
  EXPECT_EQ(navigate("https://example.com/other"), Step::OpenOutside);
  clock_.set_ms(70);
  EXPECT_EQ(new_window("https://example.com/news"), Step::OpenOutside);
}

// Pages that are loaded or refused never touch the gate's memory.
TEST_F(NavigationStepTest, OnlyExternalDecisionsConsultTheGate) {
  clock_.set_ms(0);
  EXPECT_EQ(navigate("https://example.com/a"), Step::OpenOutside);
  clock_.set_ms(10);
  navigate("https://game.localhost/play");
  new_window("https://game.localhost/play");
  navigate("mailto:x@example.com");
  clock_.set_ms(20);
  EXPECT_EQ(navigate("https://example.com/a"), Step::Drop);
}

TEST_F(NavigationStepTest, WhoStartedAnOutsideOpeningDecidesWhetherATabOpens) {
  struct Row {
    const char* who;
    Initiator initiator;
    bool opens;
  };
  const Row kRows[] = {
      {"the player, top document", {.by_player = true, .frame = Frame::Top}, true},
      {"the player, in a frame", {.by_player = true, .frame = Frame::Sub}, true},
      {"the player, frame not named", kPlayer, true},
      {"the top document's script", kTopScript, true},
      {"a frame's script", kFrameScript, false},
      {"a script in a frame not named", kUnnamedScript, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.who);
    // A fresh window each time: the brakes hold nothing yet.
    FakeClock clock;
    Brakes brakes(clock.clock());
    const ParsedUrl url = split_url("https://ads.example.com/landing");
    const Step expected = r.opens ? Step::OpenOutside : Step::Drop;
    if (r.initiator.by_player) brakes.actions.pressed();
    EXPECT_EQ(decide(cfg_, url, Request::Navigation, r.initiator, brakes), expected);
    clock.set_ms(10'000);
    if (r.initiator.by_player) brakes.actions.pressed();
    EXPECT_EQ(decide(cfg_, url, Request::NewWindow, r.initiator, brakes), expected);
  }
}

// The reported page: outside frames and a script walking ten outside addresses, with no click.
TEST_F(NavigationStepTest, APageThatOpensAddressesByItselfGetsOneTab) {
  int opened = 0;
  for (int i = 0; i < 3; ++i) {
    clock_.set_ms(i);
    const std::string frame = "https://ads" + std::to_string(i) + ".example.com/frame";
    opened += (navigate(frame.c_str(), kUnnamedScript) == Step::OpenOutside);
  }
  for (int i = 0; i < 10; ++i) {
    clock_.set_ms(10 + 100 * i);
    const std::string url = "https://tab" + std::to_string(i) + ".example.com/";
    opened += (navigate(url.c_str(), kUnnamedScript) == Step::OpenOutside);
    opened += (new_window(url.c_str(), kTopScript) == Step::OpenOutside);
  }
  EXPECT_EQ(opened, 1);
}

TEST_F(NavigationStepTest, UnpromptedOpeningsOfTheTopDocumentOnePerFiveSeconds) {
  clock_.set_ms(0);
  EXPECT_EQ(new_window("https://example.com/a", kTopScript), Step::OpenOutside);
  clock_.set_ms(1000);
  EXPECT_EQ(new_window("https://example.com/b", kTopScript), Step::Drop);
  // The player's own clicks neither wait for the budget nor spend it.
  clock_.set_ms(2000);
  EXPECT_EQ(navigate("https://example.com/c"), Step::OpenOutside);
  clock_.set_ms(4999);
  EXPECT_EQ(new_window("https://example.com/d", kTopScript), Step::Drop);
  clock_.set_ms(5000);
  EXPECT_EQ(new_window("https://example.com/e", kTopScript), Step::OpenOutside);
  clock_.set_ms(6000);
  EXPECT_EQ(new_window("https://example.com/f", kTopScript), Step::Drop);
}

// The 800 ms gate stands in front: a repeat it refuses costs nothing of the 5 s budget, and a
// frame's dropped opening leaves the gate's memory alone.
TEST_F(NavigationStepTest, RefusedOpeningsSpendNothing) {
  clock_.set_ms(0);
  EXPECT_EQ(navigate("https://example.com/a"), Step::OpenOutside);
  clock_.set_ms(100);
  EXPECT_EQ(new_window("https://example.com/a", kTopScript), Step::Drop);
  clock_.set_ms(200);
  EXPECT_EQ(new_window("https://example.com/b", kTopScript), Step::OpenOutside);

  clock_.set_ms(300);
  EXPECT_EQ(navigate("https://example.com/c", kFrameScript), Step::Drop);
  clock_.set_ms(310);
  EXPECT_EQ(navigate("https://example.com/c"), Step::OpenOutside);
}

TEST_F(NavigationStepTest, TheLauncherOriginNeverLoadsInAFrame) {
  for (const char* url : {"quorvale://localhost/index.html", "quorvale://localhost/launcher.js"}) {
    SCOPED_TRACE(url);
    for (const Initiator& who : {Initiator{.by_player = true, .frame = Frame::Sub}, kFrameScript}) {
      EXPECT_EQ(navigate(url, who), Step::Drop);
    }
    EXPECT_EQ(navigate(url, kUnnamedScript), Step::Load);
    EXPECT_EQ(navigate(url, kTopScript), Step::Load);
  }
}

// One key press whose handler clicks three outside links, or opens three windows: WebKit flags
// each as the player's. The first takes the press's tab; the others are unprompted, so they get
// the budget only in a top document that WebKit names, and nothing in a frame or an unnamed one.
TEST_F(NavigationStepTest, OnePressOpensOneTabHoweverManyOpeningsItsHandlerStarts) {
  struct Row {
    const char* what;
    Request request;
    Frame frame;
    int opened;
  };
  const Row kRows[] = {
      {"links, frame not named", Request::Navigation, Frame::Unknown, 1},
      {"new windows, frame not named", Request::NewWindow, Frame::Unknown, 1},
      {"links in a frame", Request::Navigation, Frame::Sub, 1},
      {"new windows of a named top document", Request::NewWindow, Frame::Top, 2},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    FakeClock clock;
    Brakes brakes(clock.clock());
    brakes.actions.pressed();
    int opened = 0;
    for (int i = 0; i < 3; ++i) {
      clock.set_ms(10 * i);
      const std::string url = "https://tab" + std::to_string(i) + ".example.com/";
      opened += decide(cfg_, split_url(url), r.request, {.by_player = true, .frame = r.frame}, brakes) ==
                Step::OpenOutside;
    }
    EXPECT_EQ(opened, r.opened);
    // The next press opens again.
    brakes.actions.pressed();
    EXPECT_EQ(decide(cfg_, split_url("https://next.example.com/"), r.request,
                     {.by_player = true, .frame = r.frame}, brakes),
              Step::OpenOutside);
  }
}

// WebKit's flag with no press behind it (a web process that raises it by itself), or a press
// too long ago, is no action of the player.
TEST_F(NavigationStepTest, TheFlagCountsOnlyWithARecentPress) {
  EXPECT_EQ(navigate("https://example.com/no-press", kPlayer, /*same=*/true), Step::Drop);
  clock_.set_ms(0);
  brakes_.actions.pressed();
  clock_.set_ms(5000);
  EXPECT_EQ(navigate("https://example.com/stale", kPlayer, /*same=*/true), Step::Drop);
  clock_.set_ms(6000);
  brakes_.actions.pressed();
  clock_.set_ms(10'999);
  EXPECT_EQ(navigate("https://example.com/recent", kPlayer, /*same=*/true), Step::OpenOutside);
}

// A repeat that the 800 ms gate stops spends nothing of the press; the loads in the window that
// the press started spend nothing either.
TEST_F(NavigationStepTest, OnlyAnOpeningSpendsThePress) {
  clock_.set_ms(0);
  EXPECT_EQ(navigate("https://example.com/a"), Step::OpenOutside);
  clock_.set_ms(100);
  EXPECT_EQ(navigate("https://example.com/a"), Step::Drop);
  EXPECT_EQ(navigate("https://game.localhost/shop", kPlayer, /*same=*/true), Step::Load);
  EXPECT_EQ(new_window("https://game.localhost/shop", kPlayer, /*same=*/true), Step::LoadInMain);
  EXPECT_EQ(navigate("https://example.com/b", kPlayer, /*same=*/true), Step::OpenOutside);
  EXPECT_EQ(navigate("https://example.com/c", kPlayer, /*same=*/true), Step::Drop);
}

// The launcher page that the shell loaded hands over to an outside start URL once, whoever asks
// and whatever the budget says; nothing else is a hand-over.
TEST_F(NavigationStepTest, TheLaunchersHandOverIsTheShellsOnceToTheStartUrl) {
  cfg_.start = "https://play.example.com";
  const char* start = "https://play.example.com/";
  EXPECT_EQ(navigate(start, kUnnamedScript), Step::Drop);  // no launcher loaded by the shell

  clock_.set_ms(0);
  EXPECT_EQ(new_window("https://example.com/a", kTopScript), Step::OpenOutside);  // budget spent
  brakes_.hand_over.launcher_loading();
  clock_.set_ms(100);
  EXPECT_EQ(navigate("https://example.com/other", kUnnamedScript), Step::Drop);
  EXPECT_EQ(navigate("https://play.example.com/?next=evil", kUnnamedScript), Step::Drop);
  EXPECT_EQ(navigate(start, kUnnamedScript), Step::OpenOutside);
  clock_.set_ms(1000);
  EXPECT_EQ(navigate(start, kUnnamedScript), Step::Drop);  // once

  // A reload loads the launcher again.
  brakes_.hand_over.launcher_loading();
  clock_.set_ms(2000);
  EXPECT_EQ(navigate(start, kUnnamedScript), Step::OpenOutside);
}

TEST(SameAddress, TheConfiguredStartAsWebKitWritesIt) {
  struct Row {
    const char* served;
    const char* configured;
    bool same;
  };
  constexpr Row kRows[] = {
      {"https://play.example.com/", "https://play.example.com", true},
      {"https://play.example.com/?a=1", "https://play.example.com?a=1", true},
      {"https://play.example.com/play", "HTTPS://Play.Example.com/play", true},
      {"https://play.example.com:8443/", "https://play.example.com:8443/", true},
      {"https://play.example.com/play", "https://play.example.com/play/", false},
      {"https://play.example.com/Play", "https://play.example.com/play", false},
      {"https://play.example.com:8443/", "https://play.example.com/", false},
      {"http://play.example.com/", "https://play.example.com/", false},
      {"https://play.example.com.evil.example/", "https://play.example.com/", false},
      {"https://user@play.example.com/", "https://play.example.com/", false},
      {"https://play.example.com/#x", "https://play.example.com/", false},
      {"", "", false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(std::string(r.served) + " vs " + r.configured);
    EXPECT_EQ(same_address(r.served, r.configured), r.same);
  }
}

// The shell's own pages that only it loads: a navigation to one of them that the shell did not
// start is dropped; the launcher page itself loads for anyone.
TEST_F(NavigationStepTest, ShellOnlyPagesAreDroppedWhenTheShellSaysSo) {
  const ShellOnlyPage shell_only = [](std::string_view url) {
    return url.starts_with("quorvale://localhost/recovery.html");
  };
  auto go = [&](const char* url) {
    return decide(cfg_, split_url(url), Request::Navigation, kUnnamedScript, brakes_, shell_only);
  };
  EXPECT_EQ(go("quorvale://localhost/recovery.html?kind=certificate"), Step::Drop);
  EXPECT_EQ(go("quorvale://localhost/index.html"), Step::Load);
  EXPECT_EQ(go("https://game.localhost/play"), Step::Load);
}

}  // namespace
}  // namespace quorvale::policy
