/*
 * Decides what desk_boot, desk_lang, the startFull item and desk_probe answer or do, from values
 * the glue has already read from the window or the environment; nothing here touches the window.
 */
#include "bridge/core/command_effects.hpp"

#include "lib/language.hpp"
#include "page/probe_env.hpp"

namespace quorvale::bridge {

nlohmann::ordered_json boot_result(std::string_view start, std::string_view lang, std::string_view version) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["start"] = std::string(start);
  out["lang"] = std::string(lang);
  out["ver"] = std::string(version);
  return out;
}

std::string boot_result_text(std::string_view start, std::string_view lang, std::string_view version) {
  // The configured start URL is valid UTF-8 (it came from a parsed document); replace rather
  // than throw should that ever not hold.
  return boot_result(start, lang, version)
      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

LangDecision decide_lang(std::string_view stored, std::string_view requested) {
  if (!known_language(requested)) return {};
  // A repeat of the stored code stores nothing, so the menu is not rebuilt.
  if (stored == requested) return {};
  return {true, std::string(requested)};
}

StartFullDecision decide_start_full(bool startFull, std::optional<bool> is_full) {
  // The new preference is the stored one flipped: stored false with is_full nullopt gives {true,
  // true}, and stored true gives {false, false}.
  bool now = !startFull;
  return {now, now && !in_full_screen(is_full)};
}

ProbeDecision decide_probe(const DeskProbeArgs& args, bool probe_on,
                           const std::optional<std::string>& quit_var) {
  // With probe mode off, nothing is formatted and quit stays false.
  if (!probe_on) return {};
  return {format_probe_report(args.url, args.title, args.desk, args.ua), probe_quit(quit_var)};
}

}  // namespace quorvale::bridge
