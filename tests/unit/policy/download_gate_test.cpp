#include "policy/core/download_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvale::policy {
namespace {

// One click whose handler starts three downloads asks once; the next click asks again, even for
// a download that its server answers after a later press.
TEST(DownloadGate, OneSaveDialogPerActionOfThePlayer) {
  PlayerActions actions;
  NavigationJournal navigations;
  actions.pressed();
  const PlayerActions::Id click = *actions.current();
  for (const char* url : {"https://game.localhost/a", "https://game.localhost/b", "https://game.localhost/c"})
    navigations.note({.url = url, .method = "GET", .action = click});
  actions.pressed();
  const PlayerActions::Id next = *actions.current();
  navigations.note({.url = "https://game.localhost/d", .method = "GET", .action = next});
  actions.pressed();

  EXPECT_TRUE(may_ask_to_save(navigations, actions, "https://game.localhost/b"));
  EXPECT_FALSE(may_ask_to_save(navigations, actions, "https://game.localhost/a"));
  EXPECT_FALSE(may_ask_to_save(navigations, actions, "https://game.localhost/c"));
  EXPECT_TRUE(may_ask_to_save(navigations, actions, "https://game.localhost/d"));
  // A download no click started spends nothing.
  navigations.note({.url = "https://game.localhost/e", .method = "GET"});
  EXPECT_FALSE(may_ask_to_save(navigations, actions, "https://game.localhost/e"));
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

// Invisible characters that change how the rest reads are dropped, never kept or shown as "_":
// the name in the dialog is what the file is called. Bytes that are no UTF-8 become "_".
TEST(DownloadGate, OfferedNameHasNoFormatCharacters) {
  const std::string rlo = "\xE2\x80\xAE", lrm = "\xE2\x80\x8E", zwsp = "\xE2\x80\x8B", bom = "\xEF\xBB\xBF";
  const std::string shy = "\xC2\xAD", lri = "\xE2\x81\xA6", pdi = "\xE2\x81\xA9", alm = "\xD8\x9C";
  const std::string tag_a = "\xF3\xA0\x81\xA1";  // U+E0061
  struct Case {
    std::string suggested;
    std::string offered;
  } cases[] = {
      {"photo" + rlo + "gpj.exe", "photogpj.exe"},  // would show as photoexe.jpg
      {"a" + zwsp + "b" + bom + "c" + shy + "d" + lri + "e" + pdi + alm + tag_a + ".txt", "abcde.txt"},
      {lrm + ".bashrc", "bashrc"},  // no hidden file behind an invisible first character
      {rlo + " ." + zwsp + ".profile", "profile"},
      {rlo + lrm, "download"},
      {"line\xE2\x80\xA8two\xC2\x85.txt", "line_two_.txt"},  // U+2028, NEL
      {"a\xFF\xC3.txt", "a__.txt"},
      {"\xE0\xB8\x9A\xE0\xB8\xB1\xE0\xB8\x99" + zwsp + ".dat", "\xE0\xB8\x9A\xE0\xB8\xB1\xE0\xB8\x99.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(offered_file_name(c.suggested), c.offered);
  }
}

// Linux file systems take 255 bytes in a name: a longer one is cut before its extension, on a
// character boundary, so the file saves and still opens with the right program.
TEST(DownloadGate, OfferedNameFitsTheFileSystem) {
  auto times = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string ko = "\xE0\xB8\x81", smile = "\xF0\x9F\x98\x80";  // 3 and 4 bytes
  struct Case {
    const char* what;
    std::string suggested;
    std::string offered;
  } cases[] = {
      {"fits", std::string(251, 'a') + ".png", std::string(251, 'a') + ".png"},
      {"ascii", std::string(300, 'a') + ".png", std::string(251, 'a') + ".png"},
      {"thai stem", times(ko, 100) + ".dat", times(ko, 83) + ".dat"},
      {"four-byte characters", times(smile, 70) + ".png", times(smile, 62) + ".png"},
      {"no extension", times(ko, 100), times(ko, 85)},
      {"extension too long to keep", "a." + std::string(300, 'x'), "a." + std::string(253, 'x')},
      {"only the last extension", std::string(300, 'a') + ".tar.gz", std::string(252, 'a') + ".gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string offered = offered_file_name(c.suggested);
    EXPECT_EQ(offered, c.offered);
    EXPECT_LE(offered.size(), 255u);
  }
}

}  // namespace
}  // namespace quorvale::policy
