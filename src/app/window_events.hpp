#pragma once
// Keeps the window, its page and the saved state in step with what the player does.

#include <string>

#include "lib/config.hpp"
#include "lib/desk.hpp"
#include "shell/main_window.hpp"

namespace quorvale {

// The scripts that tell the page whether the window is minimised, exactly as the game reads them.
inline constexpr const char* kMinimizedScript = "window.__qvMin=true";
inline constexpr const char* kRestoredScript = "window.__qvMin=false";

void on_window_event(Desk& desk, shell::MainWindow& window, shell::WindowEvent event);

void on_page_load(Desk& desk, const AppCfg& cfg, shell::MainWindow& window, const std::string& uri);

}  // namespace quorvale
