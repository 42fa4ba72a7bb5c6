/*
 * Checks the window-state file from end to end. serialize_window_state writes a compact JSON
 * object with eight keys in a fixed order, and parse_window_state reads it back or rejects it.
 * sanitize_window_state repairs a parsed state against a minimum size and the monitor list, and
 * load_window_state chains reading, parsing and sanitising. On the saving side,
 * record_normal_geometry stores a window's geometry in a Desk only while the window is neither
 * maximised nor fullscreen. save_window_state later writes that geometry together with the
 * window's current modes and the Desk's own start-up flag and language.
 */
#include "lib/window_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "lib/desk.hpp"
#include "temp_dir.hpp"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempDir;

// A single 1920 by 1080 monitor at the origin; the margin cases below are worked against its
// edges.
const std::vector<MonitorRect> kOneMonitor{{0, 0, 1920, 1080}};

TEST(WindowStateFile, WrittenCompactWithEightKeysInOrder) {
  // Field order is x, y, width, height, maximized, fullscreen, startFull, lang; whole numbers are
  // still written with ".0".
  WinState s{120, 64, 1280, 800, false, false, true, "th"};
  EXPECT_EQ(serialize_window_state(s),
            R"({"x":120.0,"y":64.0,"width":1280.0,"height":800.0,"maximized":false,"fullscreen":false,)"
            R"("startFull":true,"lang":"th"})");
  // A missing value and infinity both come out as null, and the quote inside the language is
  // escaped, so the text stays valid JSON.
  WinState odd{-8, std::nullopt, std::numeric_limits<double>::infinity(), 0.1, true, true, false, "e\"n"};
  EXPECT_EQ(serialize_window_state(odd),
            R"({"x":-8.0,"y":null,"width":null,"height":0.1,"maximized":true,"fullscreen":true,)"
            R"("startFull":false,"lang":"e\"n"})");
  // Defaults: no geometry, both modes off, startFull on and an empty language.
  EXPECT_EQ(serialize_window_state(WinState{}),
            R"({"x":null,"y":null,"width":null,"height":null,"maximized":false,"fullscreen":false,)"
            R"("startFull":true,"lang":""})");
}

TEST(WindowStateFile, ReadsBackWhatItWrites) {
  // Fractions and negative coordinates survive the round trip exactly.
  WinState s{120.25, -3, 1280, 800.5, true, false, false, "en"};
  auto back = parse_window_state(serialize_window_state(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

TEST(WindowStateFile, UnusableFiles) {
  // Each of these is rejected whole: null where a string or bool belongs, a string for a number, a
  // repeated key, text after the object, a top level that is not an object, and a cut-off object.
  const char* bad[] = {
      R"({"lang":null})", R"({"maximized":null})", R"({"x":"1"})",
      R"({"x":1,"x":2})", R"({"x":1} {})",         R"([1])",
      R"({"x":1)",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_window_state(text));
  }
  // Unknown keys are skipped and absent ones take the defaults, so startFull is still true and the
  // language empty.
  auto sparse = parse_window_state(R"({"other":[1,2],"width":1000})");
  ASSERT_TRUE(sparse);
  EXPECT_TRUE(sparse->startFull);
  EXPECT_EQ(sparse->lang, "");
}

// Worked on the 1920 by 1080 monitor: the top-left corner may hang 70 px past the left edge but
// not 80, may sit at most 10 px above the top, and must lie left of 1840 (80 px short of the right
// edge) and above 1040 (40 px short of the bottom).
TEST(PositionOnScreen, MarginsAreAsymmetric) {
  struct Case {
    double x, y;
    bool on;
  };
  const Case cases[] = {
      {-70, 0, true},   {-80, 0, false},   {0, -10, true},   {0, -10.5, false},  {1839.9, 0, true},
      {1840, 0, false}, {0, 1039.9, true}, {0, 1040, false}, {2000, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(position_on_screen(c.x, c.y, kOneMonitor), c.on);
  }
  // A second monitor to the right spans x 1920 to 3200, so x 2000 is on screen there.
  EXPECT_TRUE(position_on_screen(2000, 100, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}));
  // With no monitors at all, no position counts as on screen.
  EXPECT_FALSE(position_on_screen(0, 0, {}));
}

TEST(SanitizeWindowState, Cases) {
  struct Case {
    const char* name;
    std::optional<WinState> file;
    std::vector<MonitorRect> monitors;
    WinState expected;
  };
  const double nan = std::nan("");
  // Rules traced here: a size below 800 by 500 is raised, and a missing or non-finite size clears
  // all geometry and both modes but keeps startFull. A position off every monitor, or with only
  // one coordinate, is dropped while the size stays. Any language other than "en" or "th" becomes
  // "th", yet a missing file keeps the plain defaults with an empty language.
  const Case cases[] = {
      {"no file gives defaults with an empty language", std::nullopt, kOneMonitor, WinState{}},
      {"small size raised to the minimum", WinState{10, 10, 300, 200, false, false, true, "en"}, kOneMonitor,
       WinState{10, 10, 800, 500, false, false, true, "en"}},
      {"missing width discards geometry and modes",
       WinState{10, 10, std::nullopt, 700, true, true, false, "th"}, kOneMonitor,
       WinState{std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, false, "th"}},
      {"non-finite height discards geometry", WinState{10, 10, 900, nan, true, false, true, "en"},
       kOneMonitor,
       WinState{std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, true, "en"}},
      {"position off every monitor dropped, size kept",
       WinState{3000, 10, 1000, 700, false, true, false, "EN"}, kOneMonitor,
       WinState{std::nullopt, std::nullopt, 1000, 700, false, true, false, "th"}},
      {"no monitors drops the position",
       WinState{10, 10, 1000, 700, true, false, true, ""},
       {},
       WinState{std::nullopt, std::nullopt, 1000, 700, true, false, true, "th"}},
      {"only x present drops both", WinState{10, std::nullopt, 1000, 700, false, false, true, "fr"},
       kOneMonitor, WinState{std::nullopt, std::nullopt, 1000, 700, false, false, true, "th"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 800 and 500 are the minimum width and height handed to the sanitiser.
    EXPECT_EQ(sanitize_window_state(c.file, 800, 500, c.monitors), c.expected);
  }
}

TEST(LoadWindowState, MissingOrCorruptFileGivesDefaults) {
  TempDir dir;
  // A missing file yields the defaults without sanitising, so the language stays empty rather than
  // "th".
  EXPECT_EQ(load_window_state(dir.path() / "window.json", 800, 500, kOneMonitor), WinState{});
  std::ofstream(dir.path() / "window.json") << R"({"width":1000,"height":700,"lang":null})";
  // A null language makes the whole file unusable, so its valid sizes are ignored too.
  EXPECT_EQ(load_window_state(dir.path() / "window.json", 800, 500, kOneMonitor), WinState{});
  std::ofstream(dir.path() / "window.json") << R"({"x":5,"y":6,"width":1000,"height":700})";
  // A usable file is sanitised: the absent language becomes "th" and the on-screen position is
  // kept.
  EXPECT_EQ(load_window_state(dir.path() / "window.json", 800, 500, kOneMonitor),
            (WinState{5, 6, 1000, 700, false, false, true, "th"}));
}

// Each query returns its field as set; nullopt plays a query that the window system could not
// answer.
class FakeWindow : public WindowQueries {
 public:
  std::optional<bool> full = false, max = false, min = false;
  std::optional<NormalGeometry> geo = NormalGeometry{10, 20, 1000, 700};
  std::optional<bool> is_fullscreen() const override { return full; }
  std::optional<bool> is_maximized() const override { return max; }
  std::optional<bool> is_minimized() const override { return min; }
  std::optional<NormalGeometry> geometry() const override { return geo; }
};

TEST(SaveWindowState, KeepsTheGeometryFromBeforeMaximisingAndCreatesTheFolder) {
  TempDir dir;
  Desk desk(dir.path() / "a" / "b" / "window.json", WinState{});
  FakeWindow w;
  // The window is normal here, so 10, 20, 1000 by 700 is recorded.
  record_normal_geometry(desk, w);
  w.max = true;
  w.geo = NormalGeometry{0, 0, 1920, 1080};
  record_normal_geometry(desk, w);  // skipped: maximised
  w.max = std::nullopt;             // a failed question counts as no
  w.full = true;
  // The written state takes the recorded geometry, maximized false from the unanswered query,
  // fullscreen true, and startFull and the language from the Desk's own state; the missing a/b
  // folders must be created.
  save_window_state(desk, w);
  EXPECT_EQ(read_text(desk.statePath),
            R"({"x":10.0,"y":20.0,"width":1000.0,"height":700.0,"maximized":false,"fullscreen":true,)"
            R"("startFull":true,"lang":""})");
  // Only the state file itself may remain in the folder afterwards.
  for (const auto& entry : fs::directory_iterator(desk.statePath.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "window.json") << "temporary file left behind";
  }
}

TEST(SaveWindowState, WithoutAnyNormalGeometryTheStateKeepsItsOwn) {
  TempDir dir;
  Desk desk(dir.path() / "window.json", WinState{1, 2, 900, 600, false, false, false, "en"});
  FakeWindow w;
  w.full = true;
  // The window is fullscreen, so nothing is recorded: the file keeps the Desk's geometry while the
  // fullscreen flag follows the window.
  record_normal_geometry(desk, w);
  save_window_state(desk, w);
  auto back = parse_window_state(read_text(desk.statePath));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (WinState{1, 2, 900, 600, false, true, false, "en"}));
}

TEST(SaveWindowState, AWindowSystemWithoutPositionsKeepsTheRestoredOneOrNone) {
  struct Case {
    const char* name;
    WinState restored;
    const char* saved;
  } cases[] = {
      {"restored at 200,150: kept, the size follows the window",
       WinState{200, 150, 1000, 700, false, false, false, "th"},
       R"({"x":200.0,"y":150.0,"width":1100.0,"height":750.0,"maximized":false,"fullscreen":false,)"
       R"("startFull":false,"lang":"th"})"},
      {"restored without a position: null stays null",
       WinState{std::nullopt, std::nullopt, 1000, 700, false, false, false, "th"},
       R"({"x":null,"y":null,"width":1100.0,"height":750.0,"maximized":false,"fullscreen":false,)"
       R"("startFull":false,"lang":"th"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Desk desk(dir.path() / "window.json", c.restored);
    FakeWindow w;
    w.geo = NormalGeometry{std::nullopt, std::nullopt, 1100, 750};  // as on Wayland
    // The geometry has no position, so the saved file keeps the restored x and y (or null when
    // there were none) and takes the window's size of 1100 by 750.
    record_normal_geometry(desk, w);
    save_window_state(desk, w);
    EXPECT_EQ(read_text(desk.statePath), c.saved);
  }
}

}  // namespace
}  // namespace quorvale
