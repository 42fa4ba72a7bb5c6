#pragma once
// The command and menu actions: the page-bridge commands, the menu and the shortcuts acting on
// the main window. Every decision comes from
// the core (commands, access rules, menu model, command effects); this code asks the window,
// calls the core, and applies its answer.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "bridge/core/access_rules.hpp"
#include "lib/build_settings.hpp"
#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "lib/origin.hpp"
#include "shell/main_window.hpp"
#include "shell/page_bridge.hpp"

namespace quorvale::bridge {

// What the commands and the menu act on. Lives as long as the main window.
struct Actions {
  Desk& desk;
  shell::MainWindow& window;
  const AppCfg& cfg;
  const BuildSettings& build;
  AccessRules rules;
  std::string presence_config;                            // the compiled-in presence document
  std::function<void(const std::string&)> open_external;  // the desktop's URL opener
  std::function<void()> quit;                             // the ordinary exit, status 0
  // Hears that the shell itself loads the launcher page, whose hand-over it then expects.
  std::function<void()> launcher_loading;
};

void toggle_full_screen(Actions& act);
void leave_full_screen(Actions& act);
void reload_game(Actions& act);
void build_menu(Actions& act);
void toggle_menu_bar(Actions& act);
void handle_menu_item(Actions& act, std::string_view id);

// The page bridge's handler: access rules, argument decoding, then the command.
shell::BridgeAnswer handle_call(Actions& act, const shell::BridgeCall& call);

// The menu's accelerators, F11 and F5, caught before the page sees the key, so that one press
// acts once whether or not the menu bar is shown.
bool handle_accelerator(Actions& act, const GdkEventKey* key);

}  // namespace quorvale::bridge
