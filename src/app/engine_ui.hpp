#pragma once
// The web engine's own menus and dialogs in the window, made a game's: the context menu cut down
// to the editing items and the engine's dialogs titled with the product's name, all in the
// interface language of the moment.

#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "shell/main_window.hpp"

namespace quorvale {

// `desk` and `cfg` outlive the window's view.
void attach_engine_ui(shell::MainWindow& window, const Desk& desk, const AppCfg& cfg);

}  // namespace quorvale
