#include "policy/core/sign_in.hpp"

#include <gtest/gtest.h>

namespace quorvale::policy {
namespace {

TEST(SignIn, OnlyServersOfTheWindowAndProxiesMayAsk) {
  AppCfg cfg;
  cfg.hosts = {"game.localhost", "www.game.localhost"};
  cfg.authInWindow = {"auth.localhost"};
  struct Case {
    const char* host;
    bool proxy;
    bool asks;
  };
  const Case cases[] = {
      {"game.localhost", false, true},
      {"www.game.localhost", false, true},
      {"id.auth.localhost", false, true},  // the sign-in pages' sub-domains load in the window too
      {"GAME.localhost", false, true},
      {"ads.example", false, false},
      {"evilgame.localhost", false, false},
      {"sub.game.localhost", false, false},
      {"evil.example@game.localhost", false, false},  // no URL is made of what a host cannot hold
      {"game.localhost/x", false, false},
      {"game.localhost#", false, false},
      {"::1", false, false},
      {"", false, false},
      {"proxy.corp.example", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(may_ask_for_password(cfg, c.host, c.proxy), c.asks);
  }
}

}  // namespace
}  // namespace quorvale::policy
