#pragma once
// A one-entry memory in front of the system browser: the same outside URL is opened at most once
// per 800 ms, however often the page asks for it. Shared by the navigation and new-window hooks.

#include <chrono>
#include <functional>
#include <mutex>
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
  std::mutex mutex_;  // guards last_url_ and last_time_ together
  std::optional<std::string> last_url_;
  TimePoint last_time_{};
};

// True if `url` (its serialised text, compared byte for byte) may be opened now; a true answer
// records it, in the same step under the gate's lock. A refusal leaves the memory untouched, so
// a URL asked for again and again gets through once per 800 ms counted from its last opening.
// Only one URL is remembered: a different URL always passes and replaces it.
bool gate_allows(ExternalOpenGate& gate, std::string_view url);

}  // namespace quorvale::policy
