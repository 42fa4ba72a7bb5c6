#pragma once
// The native menu as data: its texts in both languages, the items the glue renders, and what
// choosing an item means. The glue builds widgets from the model and decides nothing itself.

#include <string>
#include <string_view>
#include <vector>

namespace quorvale::bridge {

// The text of a menu key in the interface language of `lang` (lib/language.hpp). An unknown
// key has no text.
std::string_view menu_text(std::string_view key, std::string_view lang);

enum class MenuKind { submenu, check, plain, separator };

struct MenuEntry {
  std::string key;  // text key; empty for separators
  std::string id;   // reported when chosen; empty for submenus and separators
  MenuKind kind = MenuKind::plain;
  std::string text;
  std::string accelerator;  // "F11", "F5" or empty
  bool enabled = true;
  bool checked = false;
  std::vector<MenuEntry> children;  // submenus only
  bool operator==(const MenuEntry&) const = default;
};

// The menu bar: View then Help. `full` is the window's full-screen state (false when it could
// not tell), `startFull` the stored preference.
std::vector<MenuEntry> build_menu_model(std::string_view lang, bool full, bool startFull,
                                        std::string_view version);

enum class MenuAction { none, toggle_full_screen, reload_game, open_browser, toggle_start_full };

// By the chosen id, compared exactly.
MenuAction handle_menu_item(std::string_view id);

}  // namespace quorvale::bridge
