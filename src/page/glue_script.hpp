#pragma once
// The page glue script (web/glue.js, compiled in): run by the web view at the start of every
// main-frame document, before the page's own scripts. On game pages and the launcher it turns
// the shell's shortcuts into page-bridge calls; on game pages it also backs up the user agent's
// product token, reports the game's stored language and, in probe mode, schedules the probe
// report. Elsewhere it does nothing.

#include <cstdint>
#include <span>
#include <string>

namespace quorvale {

// What the window runs in the page when it has taken a key press for itself (F11, F5) while
// Alt is held: the page never saw that key, and must not take the Alt for a lone tap.
inline constexpr const char* kKeyTakenScript = "window.dispatchEvent(new Event('qv-key-taken'))";

// `hosts`: the configured game hosts; `token`: the product token, untrimmed; `probe` and
// `probe_ms`: probe mode and its delay. Each is written as a JSON literal, so quotes,
// backslashes and line separators in a host or token cannot break out of the script.
std::string build_glue_script(std::span<const std::string> hosts, const std::string& token, bool probe,
                              std::uint64_t probe_ms);

}  // namespace quorvale
