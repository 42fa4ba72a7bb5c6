/*
 * Builds the View and Help menu bar as trees of MenuEntry, with texts found by key in kTexts, and
 * maps a chosen item's id back to an action. Only non-submenu items carry an id. handle_menu_item
 * knows four ids, so "keys" and "about", both disabled, map to none.
 */
#include "bridge/core/menu.hpp"

#include <array>

#include "lib/language.hpp"

namespace quorvale::bridge {
namespace {

struct MenuText {
  std::string_view key;
  std::string_view thai;
  std::string_view english;
};

constexpr std::array<MenuText, 8> kTexts{{
    {"view", "มุมมอง", "View"},
    {"full", "เต็มจอ", "Full screen"},
    {"startFull", "เปิดแบบเต็มจอทุกครั้ง", "Always start in full screen"},
    {"reload", "โหลดเกมใหม่", "Reload game"},
    {"help", "ช่วยเหลือ", "Help"},
    {"browser", "เปิดเกมในเบราว์เซอร์", "Open the game in your browser"},
    {"keys", "ปุ่มลัด: F11 หรือ Alt+Enter เต็มจอ, Esc ออกจากเต็มจอ, F5 โหลดใหม่",
     "Keys: F11 or Alt+Enter full screen, Esc leaves full screen, F5 reload"},
    {"about", "เกี่ยวกับ Quorvale", "About Quorvale"},
}};

MenuEntry item(std::string_view key, MenuKind kind, std::string_view lang) {
  MenuEntry e;
  e.key = std::string(key);
  // Submenus get an empty id, so choosing one carries no name to handle_menu_item.
  e.id = kind == MenuKind::submenu ? std::string() : std::string(key);
  e.kind = kind;
  // A key missing from kTexts gives empty text rather than failing.
  e.text = std::string(menu_text(key, lang));
  return e;
}

MenuEntry separator() {
  MenuEntry e;
  e.kind = MenuKind::separator;
  return e;
}

}  // namespace

std::string_view menu_text(std::string_view key, std::string_view lang) {
  for (const auto& t : kTexts)
    if (t.key == key) return in_language(lang, t.thai, t.english);
  return {};
}

std::vector<MenuEntry> build_menu_model(std::string_view lang, bool full, bool startFull,
                                        std::string_view version) {
  MenuEntry view = item("view", MenuKind::submenu, lang);
  MenuEntry full_item = item("full", MenuKind::check, lang);
  full_item.accelerator = "F11";
  // The model is a snapshot of the state passed in; a changed full-screen state needs a new build.
  full_item.checked = full;
  MenuEntry start_full = item("startFull", MenuKind::check, lang);
  start_full.checked = startFull;
  MenuEntry reload = item("reload", MenuKind::plain, lang);
  reload.accelerator = "F5";
  view.children = {full_item, start_full, separator(), reload};

  MenuEntry help = item("help", MenuKind::submenu, lang);
  MenuEntry keys = item("keys", MenuKind::plain, lang);
  keys.enabled = false;
  MenuEntry browser = item("browser", MenuKind::plain, lang);
  MenuEntry about = item("about", MenuKind::plain, lang);
  about.enabled = false;
  // The version is appended after a space: version "2.0" in English gives "About Quorvale 2.0".
  about.text += " ";
  about.text += version;
  help.children = {keys, browser, separator(), about};

  return {view, help};
}

MenuAction handle_menu_item(std::string_view id) {
  // Compared exactly, so "Full" or "view" gives none.
  if (id == "full") return MenuAction::toggle_full_screen;
  if (id == "reload") return MenuAction::reload_game;
  if (id == "browser") return MenuAction::open_browser;
  if (id == "startFull") return MenuAction::toggle_start_full;
  return MenuAction::none;
}

}  // namespace quorvale::bridge
