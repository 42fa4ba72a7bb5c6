/*
 * Turns the page bridge's command names and JSON arguments into typed values. kCommands is indexed
 * by the Command value and gives each command its name and decoder, and decode_args dispatches
 * through that row. Each decoder reads its members with an ArgReader, which keeps only the first
 * failure as a kMissingKey or kInvalidArgs error. widen lifts each command's own result into the
 * CommandArgs variant, so every decoder has the same signature in the table.
 */
#include "bridge/commands.hpp"

#include <utility>

#include "bridge/texts.hpp"

namespace quorvale::bridge {
namespace {

using nlohmann::json;

// What the page sent, for the reason of a type error. Strings are quoted and escaped, so a
// reason never carries raw control characters back.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + v.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      // ensure_ascii is off and invalid UTF-8 is replaced rather than thrown on, while dump still
      // escapes control characters inside the quotes.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      // Covers binary values and anything else the switch does not name.
      return "binary data";
  }
}

// Reads the members of one command's argument object in the order the caller asks for them;
// the first failure is kept and turns every later read into a no-op.
class ArgReader {
 public:
  ArgReader(Command command, const json& args) : command_(command_name(command)), args_(args) {}

  // A missing or null optional member returns nothing without an error. A missing required member
  // records one.
  std::optional<std::string> string(std::string_view name, bool required) {
    const json* v = member(name, required);
    if (!v) return std::nullopt;
    if (!v->is_string()) return fail(name, "invalid type: " + describe(*v) + ", expected a string");
    return v->get<std::string>();
  }

  std::optional<bool> boolean(std::string_view name, bool required) {
    const json* v = member(name, required);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) return fail(name, "invalid type: " + describe(*v) + ", expected a boolean");
    return v->get<bool>();
  }

  // Only JSON integers qualify: a number written with a fraction or an exponent is a float to
  // the parser, and so is an integer too large for 64 bits.
  std::optional<std::uint64_t> unsigned64(std::string_view name, bool required) {
    static constexpr std::string_view kExpected = ", expected an unsigned 64-bit integer";
    const json* v = member(name, required);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
      // A negative integer such as -1 is an invalid value, while 1.5 or 1e3 reaches the last line
      // as an invalid type.
      if (v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
      return fail(name, "invalid value: " + describe(*v) + std::string(kExpected));
    }
    return fail(name, "invalid type: " + describe(*v) + std::string(kExpected));
  }

  const std::optional<Error>& error() const { return error_; }

 private:
  const json* member(std::string_view name, bool required) {
    // After the first failure every read returns nothing here, so fail is not reached again and
    // the message names the first problem.
    if (error_) return nullptr;
    const json* v = nullptr;
    // Arguments that are not an object, such as an array or a string, have no members, so every
    // required read fails as a missing key.
    if (args_.is_object()) {
      auto it = args_.find(name);
      if (it != args_.end()) v = &*it;
    }
    if (!v) {
      if (required) fail(name, fill(kMissingKey, {command_, name}));
      return nullptr;
    }
    // An explicit null counts as absent only for optional members. A required null goes on to the
    // type check and is reported as "invalid type: null".
    if (v->is_null() && !required) return nullptr;
    return v;
  }

  std::nullopt_t fail(std::string_view name, const std::string& reason) {
    if (!error_) error_ = Error{fill(kInvalidArgs, {name, command_, reason})};
    return std::nullopt;
  }

  // A view into the static command table. args_ refers to the caller's JSON, so the reader must
  // not outlive it.
  std::string_view command_;
  const json& args_;
  std::optional<Error> error_;
};

}  // namespace

// The command must be a real enumerator, and the rows of kCommands must stand in the enum's order
// for the index to hit the right row.
const CommandRow& command_row(Command command) { return kCommands[static_cast<std::size_t>(command)]; }

std::string_view command_name(Command command) { return command_row(command).name; }

std::optional<Command> find_command(std::string_view name) {
  // A linear scan with an exact, case-sensitive match on the name.
  for (const auto& row : kCommands)
    if (row.name == name) return row.command;
  return std::nullopt;
}

Result<DeskLangArgs> decode_lang_args(const json& args) {
  ArgReader r(Command::desk_lang, args);
  auto lang = r.string("lang", true);
  // Every member is read before the check, but only the first error is returned. Without an error
  // each required value is present, so dereferencing is sound.
  if (r.error()) return *r.error();
  return DeskLangArgs{std::move(*lang)};
}

Result<DeskProbeArgs> decode_probe_args(const json& args) {
  ArgReader r(Command::desk_probe, args);
  auto url = r.string("url", true);
  auto title = r.string("title", true);
  auto ua = r.string("ua", true);
  auto desk = r.boolean("desk", true);
  if (r.error()) return *r.error();
  return DeskProbeArgs{std::move(*url), std::move(*title), std::move(*ua), *desk};
}

Result<DeskPresenceArgs> decode_presence_args(const json& args) {
  ArgReader r(Command::desk_presence, args);
  DeskPresenceArgs out;
  // Optional members stay empty when they are absent or null, and every member is type-checked
  // when present.
  out.on = r.boolean("on", false);
  out.details = r.string("details", false);
  out.state = r.string("state", false);
  out.start = r.unsigned64("start", false);
  out.largeImage = r.string("largeImage", false);
  if (r.error()) return *r.error();
  return out;
}

namespace {

template <class Args>
Result<CommandArgs> widen(Result<Args> result) {
  if (!result) return result.error();
  return CommandArgs{std::move(result).value()};
}

}  // namespace

// Commands that take no arguments ignore whatever the page sent.
Result<CommandArgs> decode_no_args(const json&) { return CommandArgs{NoArgs{}}; }
Result<CommandArgs> decode_lang(const json& args) { return widen(decode_lang_args(args)); }
Result<CommandArgs> decode_probe(const json& args) { return widen(decode_probe_args(args)); }
Result<CommandArgs> decode_presence(const json& args) { return widen(decode_presence_args(args)); }

Result<CommandArgs> decode_args(Command command, const json& args) {
  return command_row(command).decode(args);
}

}  // namespace quorvale::bridge
