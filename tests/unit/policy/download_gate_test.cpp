#include "policy/core/download_gate.hpp"

#include <gtest/gtest.h>

namespace quorvale::policy {
namespace {

TEST(DownloadGate, OnlyTheLatestNavigationToTheUrlCountsAndOnlyOnce) {
  constexpr PlayerActions::Id kClick = 7;
  DownloadGate gate;
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat"), std::nullopt);  // never navigated to

  gate.note_navigation("https://game.localhost/save.dat", kClick);
  gate.note_navigation("https://game.localhost/other", std::nullopt);
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat"), kClick);
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat"), std::nullopt);  // used up

  // A click, then the page's own navigation to the same address: the latest is the page's.
  gate.note_navigation("https://game.localhost/save.dat", kClick);
  gate.note_navigation("https://game.localhost/save.dat", std::nullopt);
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat"), std::nullopt);

  // The byte-for-byte address: a different query is another download.
  gate.note_navigation("https://game.localhost/save.dat?a", kClick);
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat?b"), std::nullopt);
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat?a"), kClick);
}

TEST(DownloadGate, AClickLongAgoIsForgotten) {
  DownloadGate gate;
  gate.note_navigation("https://game.localhost/save.dat", 1);
  for (int i = 0; i < 16; ++i)
    gate.note_navigation("https://ads.localhost/" + std::to_string(i), std::nullopt);
  EXPECT_EQ(gate.started_by_player("https://game.localhost/save.dat"), std::nullopt);
}

// One click whose handler starts three downloads asks once; the next click asks again, even for
// a download that its server answers after a later press.
TEST(DownloadGate, OneSaveDialogPerActionOfThePlayer) {
  PlayerActions actions;
  DownloadGate gate;
  actions.pressed();
  const PlayerActions::Id click = *actions.current();
  for (const char* url : {"https://game.localhost/a", "https://game.localhost/b", "https://game.localhost/c"})
    gate.note_navigation(url, click);
  actions.pressed();
  const PlayerActions::Id next = *actions.current();
  gate.note_navigation("https://game.localhost/d", next);
  actions.pressed();

  EXPECT_TRUE(may_ask_to_save(gate, actions, "https://game.localhost/b"));
  EXPECT_FALSE(may_ask_to_save(gate, actions, "https://game.localhost/a"));
  EXPECT_FALSE(may_ask_to_save(gate, actions, "https://game.localhost/c"));
  EXPECT_TRUE(may_ask_to_save(gate, actions, "https://game.localhost/d"));
  // A download no click started spends nothing.
  gate.note_navigation("https://game.localhost/e", std::nullopt);
  EXPECT_FALSE(may_ask_to_save(gate, actions, "https://game.localhost/e"));
}

TEST(DownloadGate, OfferedNameIsAPlainFileName) {
  struct Case {
    const char* suggested;
    const char* offered;
  } cases[] = {
      {"save.dat", "save.dat"},     {"../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},    {"..\\..\\autorun.inf", "autorun.inf"},
      {"...", "download"},          {"", "download"},
      {"dir/", "download"},         {" map\t1.png ", "map_1.png"},
      {"a\nb\x7f.txt", "a_b_.txt"}, {"บันทึก.dat", "บันทึก.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(offered_file_name(c.suggested), c.offered);
  }
}

}  // namespace
}  // namespace quorvale::policy
