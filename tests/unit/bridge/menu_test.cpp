/*
 * Checks the menu bar model: menu_text looks up a label by key and language; build_menu_model
 * assembles the View and Help submenus from the language, the two full-screen flags and a version
 * string; and handle_menu_item maps a clicked item's id back to an action. The layout() helper
 * flattens the model into one row per entry, so the order, ids, accelerators, enabled state and
 * check marks read as a table.
 */
#include "bridge/core/menu.hpp"

#include <gtest/gtest.h>

namespace quorvale::bridge {
namespace {

// Only exactly "en" selects English, and a key with no entry, such as quit, gives an empty string
// instead of failing.
TEST(MenuText, EnglishOnlyForExactlyEn) {
  EXPECT_EQ(menu_text("full", "en"), "Full screen");
  for (const char* lang : {"th", "", "EN", "en-US", "fr"}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(menu_text("full", lang), "เต็มจอ");
  }
  EXPECT_EQ(menu_text("quit", "en"), "");
}

TEST(MenuText, EveryKeyInBothLanguages) {
  struct Row {
    const char* key;
    const char* thai;
    const char* english;
  };
  const Row rows[] = {
      {"view", "มุมมอง", "View"},
      {"full", "เต็มจอ", "Full screen"},
      {"startFull", "เปิดแบบเต็มจอทุกครั้ง", "Always start in full screen"},
      {"reload", "โหลดเกมใหม่", "Reload game"},
      {"help", "ช่วยเหลือ", "Help"},
      {"browser", "เปิดเกมในเบราว์เซอร์", "Open the game in your browser"},
      {"keys", "ปุ่มลัด: F11 หรือ Alt+Enter เต็มจอ, Esc ออกจากเต็มจอ, F5 โหลดใหม่",
       "Keys: F11 or Alt+Enter full screen, Esc leaves full screen, F5 reload"},
      {"about", "เกี่ยวกับ Quorvale", "About Quorvale"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(menu_text(r.key, "th"), r.thai);
    EXPECT_EQ(menu_text(r.key, "en"), r.english);
  }
}

// Flattens the model into one line per entry so the whole layout reads as a table.
std::vector<std::string> layout(const std::vector<MenuEntry>& bar) {
  // Indexed by the numeric value of an entry's kind, so these strings must follow the kind's value
  // order, or every row would print the wrong kind.
  static const char* kinds[] = {"submenu", "check", "plain", "separator"};
  std::vector<std::string> out;
  auto line = [&](const MenuEntry& e, const char* indent) {
    out.push_back(std::string(indent) + kinds[static_cast<int>(e.kind)] + "|" + e.id + "|" + e.text + "|" +
                  e.accelerator + "|" + (e.enabled ? "on" : "off") + "|" + (e.checked ? "x" : ""));
  };
  // Only two levels are printed, submenus and their direct children; a deeper child would not
  // appear in the table.
  for (const auto& sub : bar) {
    line(sub, "");
    for (const auto& e : sub.children) line(e, "  ");
  }
  return out;
}

// The second argument sets the check on full and the third sets it on startFull. The keys and
// about entries are disabled and only show information, and about appends the version to its
// localized text.
TEST(MenuModel, EnglishLayout) {
  auto bar = build_menu_model("en", true, false, "1.1.2");
  EXPECT_EQ(layout(bar),
            (std::vector<std::string>{
                "submenu||View||on|",
                "  check|full|Full screen|F11|on|x",
                "  check|startFull|Always start in full screen||on|",
                "  separator||||on|",
                "  plain|reload|Reload game|F5|on|",
                "submenu||Help||on|",
                "  plain|keys|Keys: F11 or Alt+Enter full screen, Esc leaves full screen, F5 reload||off|",
                "  plain|browser|Open the game in your browser||on|",
                "  separator||||on|",
                "  plain|about|About Quorvale 1.1.2||off|",
            }));
  EXPECT_EQ(bar[0].key, "view");
  EXPECT_EQ(bar[1].key, "help");
}

TEST(MenuModel, ThaiFirstStartChecksBothFullScreenItems) {
  // An empty language falls back to Thai. With both flags true, both View check items are marked.
  // Help's children[3] is the about entry, after keys, browser and the separator.
  auto bar = build_menu_model("", true, true, "1.1.2");
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].text, "มุมมอง");
  EXPECT_TRUE(bar[0].children[0].checked);
  EXPECT_TRUE(bar[0].children[1].checked);
  EXPECT_EQ(bar[1].children[3].text, "เกี่ยวกับ Quorvale 1.1.2");
}

TEST(MenuModel, CheckMarksFollowTheirOwnInputs) {
  auto bar = build_menu_model("en", false, true, "2.0.0");
  EXPECT_FALSE(bar[0].children[0].checked);
  EXPECT_TRUE(bar[0].children[1].checked);
  EXPECT_EQ(bar[1].children[3].text, "About Quorvale 2.0.0");
}

// Only the four ids that act map to actions; informational ids, submenu keys, case variants and
// unknown ids all give none.
TEST(HandleMenuItem, MapsIdsExactly) {
  EXPECT_EQ(handle_menu_item("full"), MenuAction::toggle_full_screen);
  EXPECT_EQ(handle_menu_item("reload"), MenuAction::reload_game);
  EXPECT_EQ(handle_menu_item("browser"), MenuAction::open_browser);
  EXPECT_EQ(handle_menu_item("startFull"), MenuAction::toggle_start_full);
  for (const char* id : {"keys", "about", "view", "help", "", "Full", "startfull", "quit"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(handle_menu_item(id), MenuAction::none);
  }
}

}  // namespace
}  // namespace quorvale::bridge
