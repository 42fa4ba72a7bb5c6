#include "lib/trace.hpp"

#include "lib/env.hpp"

#include <cstdio>
#include <ctime>
#include <string>

namespace quorvale {

bool trace_flag_from_env() {
  return env_text("QUORVALE_TRACE") == std::optional<std::string>("1");
}

namespace {

std::int64_t clock_us(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool safe_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::int64_t trace_now_us() { return clock_us(CLOCK_MONOTONIC); }

void trace_line(std::string_view milestone, std::int64_t monotonic_us) {
  // One write per line, so lines of different threads never interleave.
  char buf[128];
  const int n =
      std::snprintf(buf, sizeof buf, "quorvale-trace %.*s %lld.%03lld\n", static_cast<int>(milestone.size()),
                    milestone.data(), static_cast<long long>(monotonic_us / 1000),
                    static_cast<long long>(monotonic_us % 1000));
  if (n > 0) std::fwrite(buf, 1, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1, stderr);
}

void trace_page_mark(std::string_view milestone, double epoch_ms) {
  if (!trace_on() || !safe_name(milestone) || !(epoch_ms > 0)) return;
  // The two clocks' offset is read once, so that marks the page took at one moment (its clock
  // has a coarse grain) stay at one moment here.
  static const std::int64_t offset_us = trace_now_us() - clock_us(CLOCK_REALTIME);
  trace_line(milestone, static_cast<std::int64_t>(epoch_ms * 1000.0) + offset_us);
}

}  // namespace quorvale
