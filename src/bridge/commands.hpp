#pragma once
// The eight page-bridge commands and the decoding of their arguments.
//
// Arguments come from page scripts and are untrusted: every member is checked for its JSON
// type before a command sees it. Members a command does not take are ignored. An optional
// member that is null counts as absent; a required member that is null is of the wrong type.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/result.hpp"

namespace quorvale::bridge {

enum class Command {
  desk_boot,
  desk_lang,
  desk_menu,
  desk_full,
  desk_full_off,
  desk_reload,
  desk_probe,
  desk_presence,
};

inline constexpr Command kAllCommands[] = {
    Command::desk_boot,     Command::desk_lang,   Command::desk_menu,  Command::desk_full,
    Command::desk_full_off, Command::desk_reload, Command::desk_probe, Command::desk_presence,
};

std::string_view command_name(Command command);

// Exact, whole-name match against the eight names; anything else is not a command of ours.
std::optional<Command> find_command(std::string_view name);

struct NoArgs {
  bool operator==(const NoArgs&) const = default;
};

struct DeskLangArgs {
  std::string lang;
  bool operator==(const DeskLangArgs&) const = default;
};

struct DeskProbeArgs {
  std::string url;
  std::string title;
  std::string ua;
  bool desk = false;
  bool operator==(const DeskProbeArgs&) const = default;
};

// Every member optional; defaults are the presence activity's business, not the decoder's.
struct DeskPresenceArgs {
  std::optional<bool> on;
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::uint64_t> start;
  std::optional<std::string> largeImage;
  bool operator==(const DeskPresenceArgs&) const = default;
};

using CommandArgs = std::variant<NoArgs, DeskLangArgs, DeskProbeArgs, DeskPresenceArgs>;

// Decoders for one command each. `args` should be an object; anything else has no members.
// The error message is the full text the page receives.
Result<DeskLangArgs> decode_lang_args(const nlohmann::json& args);
Result<DeskProbeArgs> decode_probe_args(const nlohmann::json& args);
Result<DeskPresenceArgs> decode_presence_args(const nlohmann::json& args);

// Decodes the arguments of any command: NoArgs for the five commands that take none.
Result<CommandArgs> decode_args(Command command, const nlohmann::json& args);

}  // namespace quorvale::bridge
