#include "app/core/trouble.hpp"

#include <gtest/gtest.h>

#include "lib/origin.hpp"

namespace quorvale {
namespace {

using std::chrono::seconds;
using Clock = CrashRecovery::Clock;

TEST(CrashRecovery, ReloadsTwiceAMinuteAndFallsBackToSafeAfterTwoEarlyEnds) {
  using D = CrashRecovery::Decision;
  const Clock::time_point t0{};
  CrashRecovery r(t0);
  EXPECT_EQ(r.on_crash(t0 + seconds(10), Rendering::Default), (D{true, false}));
  EXPECT_EQ(r.on_crash(t0 + seconds(20), Rendering::Default), (D{true, true}))
      << "second end in the first minute";
  EXPECT_EQ(r.on_crash(t0 + seconds(30), Rendering::Safe), (D{false, false})) << "third within 60 s: wait";
  EXPECT_EQ(r.on_crash(t0 + seconds(69), Rendering::Safe), (D{false, false}))
      << "the first reload is 59 s old";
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
  for (int i = 1; i <= 5; ++i)
    EXPECT_FALSE(late.on_crash(t0 + seconds(100 * i), Rendering::Default).switch_to_safe);
}

TEST(CrashRecovery, TroublePageInTheInterfaceLanguage) {
  EXPECT_EQ(trouble_page_url("en", Trouble::Crashed),
            "quorvale://localhost/recovery.html?lang=en&kind=crashed");
  for (const char* other : {"th", "", "EN", "en&x=1"}) {
    EXPECT_EQ(trouble_page_url(other, Trouble::Crashed),
              "quorvale://localhost/recovery.html?lang=th&kind=crashed")
        << other;
  }
}

TEST(LoadFailure, WhatIsShownAndWhatIsNoFailure) {
  struct Case {
    const char* domain;
    int code;
    bool certificate;
    std::optional<Trouble> expected;
  } cases[] = {
      {"", 0, true, Trouble::Certificate},                     // load-failed-with-tls-errors
      {"g-tls-error-quark", 2, false, Trouble::Certificate},   // the same, when not handled there
      {"g-io-error-quark", 39, false, Trouble::Offline},       // connection refused
      {"g-io-error-quark", 24, false, Trouble::Offline},       // timed out
      {"g-resolver-error-quark", 0, false, Trouble::Offline},  // no such host (no network)
      {"g-tls-error-quark", 6, false, Trouble::Offline},       // dropped during the handshake
      {"WebKitNetworkError", 302, false, std::nullopt},        // replaced by a newer navigation
      {"g-io-error-quark", 19, false, std::nullopt},           // cancelled
      {"WebKitPolicyError", 102, false, std::nullopt},         // ignored, or became a download
      {"WebKitPluginError", 204, false, std::nullopt},
      {"WebKitDownloadError", 400, false, std::nullopt},
      {"WebKitNetworkError", 301, false, Trouble::Other},      // unknown protocol
      {"WebKitPolicyError", 103, false, Trouble::Other},       // restricted port
      {"soup-session-error-quark", 2, false, Trouble::Other},  // too many redirects
      {"g-tls-error-quark", 3, false, Trouble::Other},         // not TLS
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
    EXPECT_EQ(classify_load_failure(c.domain, c.code, c.certificate), c.expected);
  }
}

TEST(LoadFailure, ThePageAddressCarriesTheKindAndTheFailedAddressEncoded) {
  EXPECT_EQ(trouble_page_url("th", Trouble::Offline, "https://game.localhost/play?a=1&b=#x", true),
            "quorvale://localhost/recovery.html?lang=th&kind=offline&again=1"
            "&url=https%3A%2F%2Fgame.localhost%2Fplay%3Fa%3D1%26b%3D%23x");
  EXPECT_EQ(trouble_page_url("en", Trouble::Certificate, "https://auth.localhost/login", false),
            "quorvale://localhost/recovery.html?lang=en&kind=certificate&again=0"
            "&url=https%3A%2F%2Fauth.localhost%2Flogin");
}

// The log's "back" line comes once, for the first web page after the trouble page showed; the
// failed load's own end (the old page's address) is no way back, and neither is a built-in page.
TEST(LoadFailure, TheWayBackIsTheFirstWebPageAfterTheTroublePage) {
  FailedLoadWatch watch;
  EXPECT_FALSE(watch.back_on("https://game.localhost/play")) << "nothing failed yet";
  watch.failed();
  struct Step {
    const char* uri;
    bool back;
  } steps[] = {
      {"https://game.localhost/play", false},  // the failed load ends on the old page
      {"quorvale://localhost/recovery.html?lang=th&kind=offline", false},
      {"quorvale://localhost/index.html", false},
      {"https://game.localhost/next", true},
      {"https://game.localhost/next", false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.uri);
    EXPECT_EQ(watch.back_on(s.uri), s.back);
  }
}

TEST(LoadFailure, TheLogGetsHostAndPathOnly) {
  EXPECT_EQ(address_for_log("https://user:secret@game.localhost:8443/play/x?token=abc#frag"),
            "game.localhost/play/x");
  EXPECT_EQ(address_for_log("https://game.localhost"), "game.localhost");
  EXPECT_EQ(address_for_log("https://game.localhost?token=abc"), "game.localhost");
}

// The trouble page is the shell's: served once, at the address it issued with a fresh ticket.
// A page that asks for it with its own text or way back, an old ticket, or an address spelled
// another way gets nothing, and the policy drops such a navigation before it starts.
TEST(TroublePageTickets, OnlyTheIssuedAddressOnce) {
  int n = 0;
  TroublePageTickets tickets([&n] { return "t" + std::to_string(++n); });
  const std::string page = trouble_page_url("en", Trouble::Offline, "https://game.localhost/next", true);
  const std::string issued = tickets.issue(page);
  EXPECT_EQ(issued, page + "&ticket=t1");
  EXPECT_EQ(tickets.issue(trouble_page_url("th", Trouble::Crashed)),
            trouble_page_url("th", Trouble::Crashed) + "&ticket=t2");
  const std::string crashed = trouble_page_url("th", Trouble::Crashed) + "&ticket=t2";

  const char* path = "/recovery.html";
  struct Row {
    std::string uri;
    bool refused;
  };
  const Row kOthers[] = {
      {issued, true},  // replaced by the later ticket
      {crashed + "x", true},
      {"quorvale://localhost/recovery.html?lang=en&kind=certificate", true},
      {"quorvale://localhost/recovery.html?lang=th&kind=crashed&ticket=t2&url=https://evil.example/", true},
      {"quorvale://localhost/recovery.html", true},
      {"quorvale://localhost/recovery.html#ticket=t2", true},
  };
  for (const Row& r : kOthers) {
    SCOPED_TRACE(r.uri);
    EXPECT_EQ(tickets.refuses(r.uri), r.refused);
    EXPECT_FALSE(tickets.admit(path, r.uri));
  }
  // What the scheme serves is the decoded path: an address spelled another way is still the page.
  EXPECT_FALSE(tickets.admit(path, "quorvale://localhost/%72ecovery.html?kind=certificate"));

  EXPECT_FALSE(tickets.refuses(crashed));
  EXPECT_TRUE(tickets.admit(path, crashed));
  EXPECT_TRUE(tickets.refuses(crashed)) << "used once";
  EXPECT_FALSE(tickets.admit(path, crashed));

  // Every other built-in file, and every other address, is no business of the tickets.
  EXPECT_FALSE(tickets.refuses("https://game.localhost/recovery.html?kind=x"));
  for (const char* uri : {"quorvale://localhost/index.html", "quorvale://localhost/recovery.js?kind=x",
                          "quorvale://localhost/icon.png", "quorvale://localhost/index.html?recovery.html"}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(tickets.refuses(uri));
    EXPECT_TRUE(tickets.admit(url_parts(uri).rest.substr(0, url_parts(uri).rest.find('?')), uri));
  }
}

TEST(TroublePageTickets, RandomTicketsAreLongAndDiffer) {
  const std::string a = random_ticket(), b = random_ticket();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quorvale
