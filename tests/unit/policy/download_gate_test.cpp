#include "policy/core/download_gate.hpp"

#include <gtest/gtest.h>

namespace quorvale::policy {
namespace {

TEST(DownloadGate, OnlyTheLatestNavigationToTheUrlCountsAndOnlyOnce) {
  DownloadGate gate;
  EXPECT_FALSE(gate.started_by_player("https://game.localhost/save.dat"));  // never navigated to

  gate.note_navigation("https://game.localhost/save.dat", true);
  gate.note_navigation("https://game.localhost/other", false);
  EXPECT_TRUE(gate.started_by_player("https://game.localhost/save.dat"));
  EXPECT_FALSE(gate.started_by_player("https://game.localhost/save.dat"));  // one click, one download

  // A click, then the page's own navigation to the same address: the latest is the page's.
  gate.note_navigation("https://game.localhost/save.dat", true);
  gate.note_navigation("https://game.localhost/save.dat", false);
  EXPECT_FALSE(gate.started_by_player("https://game.localhost/save.dat"));

  // The byte-for-byte address: a different query is another download.
  gate.note_navigation("https://game.localhost/save.dat?a", true);
  EXPECT_FALSE(gate.started_by_player("https://game.localhost/save.dat?b"));
  EXPECT_TRUE(gate.started_by_player("https://game.localhost/save.dat?a"));
}

TEST(DownloadGate, AClickLongAgoIsForgotten) {
  DownloadGate gate;
  gate.note_navigation("https://game.localhost/save.dat", true);
  for (int i = 0; i < 16; ++i) gate.note_navigation("https://ads.localhost/" + std::to_string(i), false);
  EXPECT_FALSE(gate.started_by_player("https://game.localhost/save.dat"));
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
