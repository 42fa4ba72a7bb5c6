#pragma once
// What the program does when the web process ends under the game (a crash or WebKit's memory
// limit), and how the web view draws: decisions only, so that they are tested without a window.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

// Hardware-accelerated drawing as WebKit decides it, or none at all. Without a GPU, WebKit's
// compositing costs several times the CPU per frame of plain drawing; on some proprietary
// drivers the DMA-BUF renderer shows a blank window.
enum class Rendering { Default, Safe };

// QUORVALE_RENDERING: "gpu" keeps WebKit's default, "safe" switches acceleration off, and
// anything else ("auto", unset, unknown) chooses safe where no render node can be opened.
Rendering choose_rendering(const std::optional<std::string>& env, bool render_node_usable);
std::string_view rendering_name(Rendering r);

inline constexpr std::chrono::seconds kCrashWindow{60};
inline constexpr int kMaxAutomaticReloads = 2;  // within kCrashWindow
inline constexpr int kEarlyCrashesForSafe = 2;  // within kCrashWindow of start-up
inline constexpr std::chrono::milliseconds kAutomaticReloadDelay{1500};

class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CrashRecovery(Clock::time_point started) : started_(started) {}

  struct Decision {
    bool reload = false;          // reload the game through the launcher by itself
    bool switch_to_safe = false;  // draw without acceleration from the next load on
    bool operator==(const Decision&) const = default;
  };
  // One ended web process. A process that keeps ending is left on the recovery page after the
  // second automatic reload within the window, until the player reloads.
  Decision on_crash(Clock::time_point now, Rendering current);

 private:
  Clock::time_point started_;
  std::deque<Clock::time_point> reloads_;
  int early_crashes_ = 0;
};

// The built-in page shown in place of the game: the text in the interface language ("en" is
// English, anything else Thai).
std::string recovery_page_url(std::string_view lang);

}  // namespace quorvale
