#pragma once

// Start-up milestones for finding where the time to the game goes. With QUORVALE_TRACE=1 every
// milestone is one line on standard error:
//
//   quorvale-trace <milestone> <CLOCK_MONOTONIC in ms>
//
// The clock is the one a benchmark's own monotonic clock reads, so it can subtract the moment
// it spawned the program. Off (the default), a mark is one test of a flag read once.

#include <cstdint>
#include <string_view>

namespace quorvale {

bool trace_flag_from_env();

inline bool trace_on() {
  static const bool on = trace_flag_from_env();
  return on;
}

// Now, in microseconds of CLOCK_MONOTONIC.
std::int64_t trace_now_us();

void trace_line(std::string_view milestone, std::int64_t monotonic_us);

inline void trace_mark(std::string_view milestone) {
  if (trace_on()) trace_line(milestone, trace_now_us());
}

// A milestone a page took on its own clock (performance.timeOrigin + startTime, ms since the
// epoch), moved to the monotonic clock by the two clocks' offset. Names are limited
// to a few safe characters, since any page can send them.
void trace_page_mark(std::string_view milestone, double epoch_ms);

}  // namespace quorvale
