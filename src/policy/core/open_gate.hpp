#pragma once
// The brakes in front of the system browser. A one-entry memory: the same outside URL is opened
// at most once per kExternalOpenWindow, however often the page asks for it. And a budget for
// openings that the player did not start: one per kUnpromptedOpenWindow, whatever the URL, so
// that a page walking through many addresses cannot fill the player's browser with tabs. Both
// are shared by the navigation and new-window hooks, which run on the main thread only.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale::policy {

class ExternalOpenGate {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // Monotonic, so a change of the wall clock neither reopens nor blocks a URL. Tests pass a fake.
  using Clock = std::function<TimePoint()>;

  explicit ExternalOpenGate(Clock clock = &std::chrono::steady_clock::now);

  ExternalOpenGate(const ExternalOpenGate&) = delete;
  ExternalOpenGate& operator=(const ExternalOpenGate&) = delete;

 private:
  friend bool gate_allows(ExternalOpenGate& gate, std::string_view url);

  Clock clock_;
  std::optional<std::string> last_url_;
  TimePoint last_time_{};
};

// True if `url` (its serialised text, compared byte for byte) may be opened now; a true answer
// records it in the same step. A refusal leaves the memory untouched, so a URL asked for again
// and again gets through once per kExternalOpenWindow counted from its last opening.
// Only one URL is remembered: a different URL always passes and replaces it.
bool gate_allows(ExternalOpenGate& gate, std::string_view url);

class UnpromptedOpenLimit {
 public:
  using TimePoint = ExternalOpenGate::TimePoint;
  using Clock = ExternalOpenGate::Clock;

  explicit UnpromptedOpenLimit(Clock clock = &std::chrono::steady_clock::now);

  UnpromptedOpenLimit(const UnpromptedOpenLimit&) = delete;
  UnpromptedOpenLimit& operator=(const UnpromptedOpenLimit&) = delete;

 private:
  friend bool limit_allows(UnpromptedOpenLimit& limit);

  Clock clock_;
  std::optional<TimePoint> last_time_;
};

// True if one more opening that the player did not start may happen now; a true answer records
// the time in the same step. Refusals do not count, so a page that keeps trying gets one tab per
// kUnpromptedOpenWindow counted from the last one it got.
bool limit_allows(UnpromptedOpenLimit& limit);

}  // namespace quorvale::policy
