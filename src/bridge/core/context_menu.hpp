#pragma once
// Which of the web engine's context-menu items a player gets in the window, and their labels in
// the interface language. A game window is not a browser: only the editing items stay, in text
// fields and on selected text; where none is left there is no menu at all. The glue names the
// engine's items with these actions and builds the menu this decides.

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorvale::bridge {

// The engine's items by what they do. Everything else that the engine offers (going back and
// forward, stop and reload, opening in a new window, downloading, copying addresses, media
// controls, input methods, emoji, inspecting) is `other`.
enum class EngineMenuAction {
  cut,
  copy,
  paste,
  paste_as_plain_text,
  delete_selection,
  select_all,
  spelling_guess,
  no_guesses_found,
  ignore_spelling,
  learn_spelling,
  separator,
  other,
};

// One item of the menu shown: the engine's item at `index`, labelled `label`, or with the
// engine's own label when `label` is empty (a spelling guess is the word it offers). Separators
// have no label.
struct ShownMenuItem {
  std::size_t index = 0;
  std::string_view label;
  bool operator==(const ShownMenuItem&) const = default;
};

// The menu for the engine's `items`, in their order: the items that stay, labelled in the
// interface language of `lang` (lib/language.hpp), with a separator only between two of them.
// Empty when nothing stays: then no menu is shown.
std::vector<ShownMenuItem> context_menu_items(const std::vector<EngineMenuAction>& items,
                                              std::string_view lang);

}  // namespace quorvale::bridge
