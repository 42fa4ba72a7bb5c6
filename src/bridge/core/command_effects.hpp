#pragma once
// The decisions behind the commands, apart from the window operations that carry them out:
// the glue asks the window, calls these, and applies what they return.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/core/commands.hpp"

namespace quorvale::bridge {

// desk_boot's answer: {"start","lang","ver"} in that order. `start` is passed through as
// configured and `lang` as stored (empty before the first language report).
nlohmann::ordered_json boot_result(std::string_view start, std::string_view lang, std::string_view version);
// The same, written compactly.
std::string boot_result_text(std::string_view start, std::string_view lang, std::string_view version);

// desk_lang. Only a code the shell writes (known_language) is taken; a value equal to the
// stored one changes nothing. When `store` is set the glue stores `lang`, saves window.json and
// then rebuilds the menu, whose labels are read from the stored language.
struct LangDecision {
  bool store = false;
  std::string lang;
  bool operator==(const LangDecision&) const = default;
};
LangDecision decide_lang(std::string_view stored, std::string_view requested);

// Whether the window is in full screen by its answer: one that could not tell (nullopt) counts
// as not, so toggling enters full screen and desk_full_off does nothing.
constexpr bool in_full_screen(std::optional<bool> is_full) { return is_full.value_or(false); }

// The "startFull" menu item: the new preference, and whether to enter full screen now.
// Turning it on enters full screen unless the window says it is already there; turning it off
// leaves the window as it is.
struct StartFullDecision {
  bool startFull = false;
  bool enter_full_screen = false;
  bool operator==(const StartFullDecision&) const = default;
};
StartFullDecision decide_start_full(bool startFull, std::optional<bool> is_full);

// desk_probe: the report to write to standard output (nothing when probe mode is off) and
// whether to end the application afterwards. `probe_on` is probe mode (probe_mode_on);
// `quit_var` is QUORVALE_PROBE_QUIT as read at the call.
struct ProbeDecision {
  std::optional<std::string> report;
  bool quit = false;
  bool operator==(const ProbeDecision&) const = default;
};
ProbeDecision decide_probe(const DeskProbeArgs& args, bool probe_on,
                           const std::optional<std::string>& quit_var);

}  // namespace quorvale::bridge
