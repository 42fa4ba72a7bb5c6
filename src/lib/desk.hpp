#pragma once
// The shell's shared state, and the window-state operations that work on it through the
// questions a window can answer (so that they run in unit tests without a display).

#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/thread_bound.hpp"
#include "lib/window_state.hpp"

namespace quorvale {

// The label of the one window; the page bridge's access rules cover that window by this name.
inline constexpr std::string_view kMainWindowLabel = "main";

struct Desk {
  Desk(std::filesystem::path p, WinState s) : statePath(std::move(p)), state(std::move(s)) {}

  const std::filesystem::path statePath;
  // The main thread's alone, which made them: the window's handlers, the page bridge's commands
  // and the menu all run there, and the update thread asks for the language through the main
  // loop. So they need no lock.
  ThreadBound<WinState> state;
  ThreadBound<std::optional<NormalGeometry>> normalGeometry;
  ThreadBound<bool> menuVisible;
};

// What the window-state operations ask the window. An empty answer is a question that failed.
// Positions and sizes are logical pixels, as GTK 3 reports them; the geometry's position is
// empty where the window system keeps window positions to itself.
class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  virtual std::optional<bool> is_fullscreen() const = 0;
  virtual std::optional<bool> is_maximized() const = 0;
  virtual std::optional<bool> is_minimized() const = 0;
  virtual std::optional<NormalGeometry> geometry() const = 0;  // position and inner size
};

// Stores the window's geometry when it is neither full screen, maximised nor minimised.
void record_normal_geometry(Desk& desk, const WindowQueries& window);

// Refreshes `state` from the window and the last normal geometry and writes window.json; a
// geometry without a position leaves `state`'s position as it is. Failures are silent: the old
// file stays.
void save_window_state(Desk& desk, const WindowQueries& window);

}  // namespace quorvale
