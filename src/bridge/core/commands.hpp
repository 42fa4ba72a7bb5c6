#pragma once
// The page-bridge commands: one table says, for each, its name, who may call it and how its
// arguments are decoded; the name lookup, the access rules and the decoding all read it.
//
// Adding a command: a value of Command, one row of kCommands, one case of the dispatch switch
// (bridge/actions.cpp), and its entry in docs/page-api.md.
//
// Arguments come from page scripts and are untrusted: every member is checked for its JSON
// type before a command sees it. Members a command does not take are ignored. An optional
// member that is null counts as absent; a required member that is null is of the wrong type.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
Result<NoArgs> decode_no_args(const nlohmann::json& args);
Result<DeskLangArgs> decode_lang_args(const nlohmann::json& args);
Result<DeskProbeArgs> decode_probe_args(const nlohmann::json& args);
Result<DeskPresenceArgs> decode_presence_args(const nlohmann::json& args);

// One of those as the table holds it: its record as any command's.
template <auto decode>
Result<CommandArgs> as_command_args(const nlohmann::json& args) {
  auto decoded = decode(args);
  if (!decoded) return decoded.error();
  return CommandArgs{std::move(decoded).value()};
}

// Who may call a command. The launcher page may call every command; game pages (https on a game
// host) those marked for them.
enum class Callers { launcher, launcher_and_game };

struct CommandRow {
  Command command;
  std::string_view name;
  Callers callers;
  Result<CommandArgs> (*decode)(const nlohmann::json& args);
};

// Every command once, in the order of Command.
inline constexpr CommandRow kCommands[] = {
    {Command::desk_boot, "desk_boot", Callers::launcher, &as_command_args<decode_no_args>},
    {Command::desk_lang, "desk_lang", Callers::launcher_and_game, &as_command_args<decode_lang_args>},
    {Command::desk_menu, "desk_menu", Callers::launcher_and_game, &as_command_args<decode_no_args>},
    {Command::desk_full, "desk_full", Callers::launcher_and_game, &as_command_args<decode_no_args>},
    {Command::desk_full_off, "desk_full_off", Callers::launcher_and_game, &as_command_args<decode_no_args>},
    {Command::desk_reload, "desk_reload", Callers::launcher_and_game, &as_command_args<decode_no_args>},
    {Command::desk_probe, "desk_probe", Callers::launcher_and_game, &as_command_args<decode_probe_args>},
    {Command::desk_presence, "desk_presence", Callers::launcher_and_game,
     &as_command_args<decode_presence_args>},
};

constexpr bool rows_in_command_order() {
  for (std::size_t i = 0; i < std::size(kCommands); ++i)
    if (kCommands[i].command != static_cast<Command>(i)) return false;
  return true;
}
static_assert(rows_in_command_order(), "kCommands holds one row per Command, in the enum's order");

// Every command, in the table's order.
inline constexpr auto kAllCommands = [] {
  std::array<Command, std::size(kCommands)> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = kCommands[i].command;
  return all;
}();

const CommandRow& command_row(Command command);
std::string_view command_name(Command command);

// Exact, whole-name match against the table's names; anything else is not a command of ours.
std::optional<Command> find_command(std::string_view name);

// Decodes the arguments of any command by its row's decoder.
Result<CommandArgs> decode_args(Command command, const nlohmann::json& args);

}  // namespace quorvale::bridge
