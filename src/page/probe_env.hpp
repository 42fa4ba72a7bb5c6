#pragma once
// Probe mode's environment variables and its report. The values are passed in as read
// (nullopt when unset or not valid text), so the rules hold without touching the environment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

inline constexpr std::uint64_t kDefaultProbeMs = 12000;

// QUORVALE_PROBE: on only for exactly "1".
bool probe_enabled(const std::optional<std::string>& value);

// Probe mode as this process's environment sets it: probe_enabled of QUORVALE_PROBE, read at
// the call. The one reader of that variable.
bool probe_mode_on();

// QUORVALE_PROBE_MS: one optional "+" then one or more decimal digits that fit in 64 bits;
// anything else, unset included, gives kDefaultProbeMs.
std::uint64_t probe_delay_ms(const std::optional<std::string>& value);

// QUORVALE_PROBE_QUIT: end the application after the report only for exactly "1".
bool probe_quit(const std::optional<std::string>& value);

// "\nprobe url=<url> title=<title> desktopUa=<true|false> ua=<ua>\n", values unescaped.
std::string format_probe_report(std::string_view url, std::string_view title, bool desk, std::string_view ua);

}  // namespace quorvale
