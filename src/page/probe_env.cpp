/*
 * Turns probe-mode environment values, already read as optional text, into settings, and formats
 * the probe report line.
 */
#include "page/probe_env.hpp"

#include <limits>

#include "lib/env.hpp"

namespace quorvale {

bool probe_enabled(const std::optional<std::string>& value) { return value && *value == "1"; }

bool probe_mode_on() { return probe_enabled(env_text("QUORVALE_PROBE")); }

bool probe_quit(const std::optional<std::string>& value) { return value && *value == "1"; }

std::uint64_t probe_delay_ms(const std::optional<std::string>& value) {
  if (!value) return kDefaultProbeMs;
  std::string_view digits = *value;
  // Only one plus is removed, so "++5" and "-5" both fall back to the default.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return kDefaultProbeMs;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kDefaultProbeMs;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: n at most (max - d) / 10 keeps n * 10 + d within 64 bits, so
    // "+250" gives 250 while a too-long string gives the default.
    if (n > (kMax - d) / 10) return kDefaultProbeMs;
    n = n * 10 + d;
  }
  return n;
}

std::string format_probe_report(std::string_view url, std::string_view title, bool desk,
                                std::string_view ua) {
  std::string out = "\nprobe url=";
  out += url;
  out += " title=";
  out += title;
  out += " desktopUa=";
  out += desk ? "true" : "false";
  out += " ua=";
  out += ua;
  out += '\n';
  return out;
}

}  // namespace quorvale
