/*
 * Checks context_menu_items, which filters the web engine's right-click menu down to its editing
 * and spelling items and labels them in English or Thai. The helper shown() prints each kept item
 * as its engine index and label, so each case pins both which entries survive and which separators
 * remain.
 */
#include "bridge/core/context_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvale::bridge {
namespace {

using A = EngineMenuAction;

// The menu shown, one line per item: "index:label", "index:-" for a separator or an item that
// keeps the engine's label.
std::vector<std::string> shown(const std::vector<A>& items, std::string_view lang) {
  std::vector<std::string> out;
  // s.index is the item's position in the engine's list, not in the filtered one, so gaps in the
  // numbers show which items were dropped.
  for (const auto& s : context_menu_items(items, lang))
    out.push_back(std::to_string(s.index) + ":" + (s.label.empty() ? "-" : std::string(s.label)));
  return out;
}

// The engine's menus as it builds them for each place a player can right-click; the browser's
// items are all `other` to the core.
TEST(ContextMenu, OnlyEditingItemsStayWithoutStraySeparators) {
  struct Case {
    const char* where;
    std::vector<A> engine;
    std::vector<std::string> english;
  };
  // Menus made only of browser items come out empty. A separator survives only between two kept
  // items, and a run of separators collapses to one (in the misspelt-word case index 5 goes and 6
  // stays). Spelling guesses keep the engine's label and so print as "-".
  const Case cases[] = {
      {"the game's page: back, forward, stop, reload", {A::other, A::other, A::other, A::other}, {}},
      {"a link", {A::other, A::other, A::other, A::separator, A::other}, {}},
      {"an image, then inspect", {A::other, A::other, A::other, A::separator, A::other}, {}},
      {"nothing at all", {}, {}},
      {"a text field",
       {A::cut, A::copy, A::paste, A::delete_selection, A::separator, A::select_all, A::separator, A::other},
       {"0:Cu_t", "1:_Copy", "2:_Paste", "3:_Delete", "4:-", "5:Select _All"}},
      {"a rich text field",
       {A::cut, A::copy, A::paste, A::paste_as_plain_text, A::delete_selection, A::separator, A::select_all},
       {"0:Cu_t", "1:_Copy", "2:_Paste", "3:Paste as Plain Text", "4:_Delete", "5:-", "6:Select _All"}},
      {"selected text in a link",
       {A::other, A::other, A::separator, A::copy, A::separator, A::other},
       {"3:_Copy"}},
      {"a misspelt word",
       {A::spelling_guess, A::spelling_guess, A::separator, A::ignore_spelling, A::learn_spelling,
        A::separator, A::separator, A::cut, A::copy},
       {"0:-", "1:-", "2:-", "3:_Ignore Spelling", "4:_Learn Spelling", "6:-", "7:Cu_t", "8:_Copy"}},
      {"a misspelt word without guesses",
       {A::no_guesses_found, A::separator, A::other, A::other},
       {"0:No Guesses Found"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(shown(c.engine, "en"), c.english);
  }
}

// Any language other than exactly "en" gets the Thai labels: empty, upper-case, region-tagged or
// unrelated. The indices and the separator match the English list.
TEST(ContextMenu, ThaiUnlessExactlyEn) {
  const std::vector<A> field{A::cut,
                             A::copy,
                             A::paste,
                             A::paste_as_plain_text,
                             A::delete_selection,
                             A::separator,
                             A::select_all,
                             A::no_guesses_found,
                             A::ignore_spelling,
                             A::learn_spelling};
  const std::vector<std::string> thai{
      "0:_ตัด",        "1:_คัดลอก",         "2:_วาง",    "3:วางเป็นข้อความธรรมดา", "4:_ลบ", "5:-",
      "6:เลือก_ทั้งหมด", "7:ไม่พบคำที่ใกล้เคียง", "8:_ข้ามคำนี้", "9:_เพิ่มคำนี้ในพจนานุกรม"};
  for (const char* lang : {"th", "", "EN", "en-US", "fr"}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(shown(field, lang), thai);
  }
  EXPECT_EQ(shown(field, "en"),
            (std::vector<std::string>{"0:Cu_t", "1:_Copy", "2:_Paste", "3:Paste as Plain Text", "4:_Delete",
                                      "5:-", "6:Select _All", "7:No Guesses Found", "8:_Ignore Spelling",
                                      "9:_Learn Spelling"}));
}

}  // namespace
}  // namespace quorvale::bridge
