#include "policy/core/navigation_journal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvale::policy {
namespace {

constexpr const char* kSave = "https://game.localhost/save.dat";

NavigationNote navigation(std::string url, std::optional<PlayerActions::Id> action = std::nullopt,
                          std::string method = "GET") {
  return {.url = std::move(url), .method = std::move(method), .action = action};
}

TEST(NavigationJournal, OnlyTheLatestNavigationToTheUrlGivesItsActionAndOnlyOnce) {
  constexpr PlayerActions::Id kClick = 7;
  NavigationJournal journal;
  EXPECT_EQ(journal.take_player_action(kSave), std::nullopt);  // never navigated to

  journal.note(navigation(kSave, kClick));
  journal.note(navigation("https://game.localhost/other"));
  EXPECT_EQ(journal.take_player_action(kSave), kClick);
  EXPECT_EQ(journal.take_player_action(kSave), std::nullopt);  // taken

  // A click, then the page's own navigation to the same address: the latest is the page's.
  journal.note(navigation(kSave, kClick));
  journal.note(navigation(kSave));
  EXPECT_EQ(journal.take_player_action(kSave), std::nullopt);

  // The byte-for-byte address: a different query is another navigation.
  journal.note(navigation("https://game.localhost/save.dat?a", kClick));
  EXPECT_EQ(journal.take_player_action("https://game.localhost/save.dat?b"), std::nullopt);
  EXPECT_EQ(journal.take_player_action("https://game.localhost/save.dat?a"), kClick);

  // Two clicks to one address give two actions, the latest first.
  journal.note(navigation(kSave, 8));
  journal.note(navigation(kSave, 9));
  EXPECT_EQ(journal.take_player_action(kSave), 9u);
  EXPECT_EQ(journal.take_player_action(kSave), 8u);
}

TEST(NavigationJournal, AClickLongAgoIsForgotten) {
  NavigationJournal journal;
  journal.note(navigation(kSave, 1, "POST"));
  for (int i = 0; i < 16; ++i) journal.note(navigation("https://ads.localhost/" + std::to_string(i)));
  EXPECT_EQ(journal.take_player_action(kSave), std::nullopt);
  EXPECT_EQ(journal.method_of(kSave), "GET");
}

// Whether loading a failed address again repeats its navigation: the method of the latest one
// that loads in the view.
TEST(NavigationJournal, TheMethodOfTheLatestNavigationToTheUrl) {
  NavigationJournal journal;
  EXPECT_EQ(journal.method_of(kSave), "GET");  // none noted

  journal.note(navigation("https://game.localhost/report", std::nullopt, "POST"));
  journal.note(navigation("https://game.localhost/other"));
  EXPECT_EQ(journal.method_of("https://game.localhost/report"), "POST");
  EXPECT_EQ(journal.method_of("https://game.localhost/report?x"), "GET");  // byte for byte

  journal.note(navigation("https://game.localhost/report"));
  EXPECT_EQ(journal.method_of("https://game.localhost/report"), "GET");
  journal.note(navigation("https://game.localhost/report", 3, "POST"));
  EXPECT_EQ(journal.method_of("https://game.localhost/report"), "POST");

  // A request for a new window never loads here; the navigation before it still answers.
  NavigationNote window = navigation("https://game.localhost/report");
  window.new_window = true;
  journal.note(window);
  EXPECT_EQ(journal.method_of("https://game.localhost/report"), "POST");

  // A navigation whose action a download took is still the latest navigation.
  journal.note(navigation(kSave, 4, "POST"));
  EXPECT_EQ(journal.take_player_action(kSave), 4u);
  EXPECT_EQ(journal.method_of(kSave), "POST");
}

}  // namespace
}  // namespace quorvale::policy
