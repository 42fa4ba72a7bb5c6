/*
 * Filters the engine's context-menu items down to those in kKept and labels each one in the
 * interface language. Any other item is dropped. A separator is kept only between two shown items.
 * Each shown entry keeps the engine's index so that the glue can find the original item.
 */
#include "bridge/core/context_menu.hpp"

#include <array>
#include <optional>
#include <utility>

#include "lib/language.hpp"

namespace quorvale::bridge {
namespace {

struct KeptItem {
  EngineMenuAction action;
  std::string_view thai;  // both empty: the engine's own label
  std::string_view english;
};

// Labels carry GTK mnemonics, as the engine's own do.
constexpr std::array<KeptItem, 10> kKept{{
    {EngineMenuAction::cut, "_ตัด", "Cu_t"},
    {EngineMenuAction::copy, "_คัดลอก", "_Copy"},
    {EngineMenuAction::paste, "_วาง", "_Paste"},
    {EngineMenuAction::paste_as_plain_text, "วางเป็นข้อความธรรมดา", "Paste as Plain Text"},
    {EngineMenuAction::delete_selection, "_ลบ", "_Delete"},
    {EngineMenuAction::select_all, "เลือก_ทั้งหมด", "Select _All"},
    {EngineMenuAction::spelling_guess, "", ""},
    {EngineMenuAction::no_guesses_found, "ไม่พบคำที่ใกล้เคียง", "No Guesses Found"},
    {EngineMenuAction::ignore_spelling, "_ข้ามคำนี้", "_Ignore Spelling"},
    {EngineMenuAction::learn_spelling, "_เพิ่มคำนี้ในพจนานุกรม", "_Learn Spelling"},
}};

// A linear lookup. separator and other have no entry, so they give null.
const KeptItem* kept(EngineMenuAction action) {
  for (const auto& k : kKept)
    if (k.action == action) return &k;
  return nullptr;
}

}  // namespace

std::vector<ShownMenuItem> context_menu_items(const std::vector<EngineMenuAction>& items,
                                              std::string_view lang) {
  std::vector<ShownMenuItem> shown;
  // A separator is held back until an item follows it, so none leads, trails or doubles.
  std::optional<std::size_t> pending_separator;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == EngineMenuAction::separator) {
      // A separator before any shown item is dropped, and a run of them keeps only the last index.
      // [separator, copy, separator, separator, other, paste] gives copy 1, separator 3, paste 5.
      if (!shown.empty()) pending_separator = i;
      continue;
    }
    const KeptItem* k = kept(items[i]);
    if (!k) continue;
    if (pending_separator) shown.push_back({*std::exchange(pending_separator, std::nullopt), {}});
    // spelling_guess has both labels empty, so its label is empty and the engine's word is shown.
    shown.push_back({i, in_language(lang, k->thai, k->english)});
  }
  return shown;
}

}  // namespace quorvale::bridge
