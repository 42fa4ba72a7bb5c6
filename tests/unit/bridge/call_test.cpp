/*
 * Checks accept_call, which takes access rules, a command name, a window label, the page's URL and
 * JSON arguments, and returns either an accepted call or an error whose message is compared word
 * for word. The first test shows that the access check runs before the arguments are decoded. The
 * second shows that an accepted call carries a typed command and its decoded argument variant.
 */
#include "bridge/core/call.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quorvale::bridge {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 1> kPatterns{"https://game.localhost/*"};

TEST(AcceptCall, RulesComeBeforeArguments) {
  AccessRules rules(kPatterns);
  // A refused call with bad arguments reports the refusal, not the arguments.
  auto refused = accept_call(rules, "desk_lang", "main", "https://auth.localhost/", json::object());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Command desk_lang not allowed by ACL");

  auto bad = accept_call(rules, "desk_lang", "main", "https://game.localhost/play", json{{"lang", 1}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message,
            "invalid args `lang` for command `desk_lang`: invalid type: integer `1`, expected a string");

  auto unknown =
      accept_call(rules, "desk_nothing", "main", "quorvale://localhost/index.html", json::object());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "Command desk_nothing not allowed by ACL");
}

TEST(AcceptCall, AcceptedCallCarriesItsArguments) {
  AccessRules rules(kPatterns);
  auto ok = accept_call(rules, "desk_lang", "main", "https://game.localhost/play", json{{"lang", "en"}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->command, Command::desk_lang);
  EXPECT_EQ(std::get<DeskLangArgs>(ok->args).lang, "en");

  auto boot = accept_call(rules, "desk_boot", "main", "quorvale://localhost/index.html", json::object());
  ASSERT_TRUE(boot.ok());
  EXPECT_EQ(boot->command, Command::desk_boot);
}

}  // namespace
}  // namespace quorvale::bridge
