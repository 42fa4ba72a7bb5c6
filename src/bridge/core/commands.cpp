/*
 * Decodes page-sent command arguments into typed records and maps names to commands through
 * kCommands. Each decoder makes an ObjectReader with an ArgWording for its command. It reads every
 * member and checks the reader's error only once, after the last read. ArgWording turns the
 * reader's failures into the bridge's own texts, naming the member, the command and what was sent.
 * decode_args reaches the right decoder through the command's table row.
 */
#include "bridge/core/commands.hpp"

#include <utility>

#include "bridge/core/texts.hpp"
#include "lib/json_strict.hpp"

namespace quorvale::bridge {
namespace {

using nlohmann::json;
namespace strict = quorvale::json;

// What the page sent, for the reason of a type error. Strings are quoted and escaped, so a
// reason never carries raw control characters back.
std::string describe(const json& v) {
  // Booleans and numbers are shown by their dump, for example "integer `42`" or "boolean `true`".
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
      // Invalid UTF-8 in the string is replaced rather than throwing. The dump escapes quotes and
      // control characters.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "binary data";
  }
}

// A command's argument errors in the bridge's own texts. A page may send anything as the
// arguments: a value that is not an object is read as one without members.
class ArgWording final : public strict::Wording {
 public:
  // command_name returns a view into the constant table's string literals, so the stored view
  // stays valid for the wording's whole life.
  explicit ArgWording(Command command) : command_(command_name(command)) {}

  std::string missing(std::string_view name) const override {
    return invalid(name, fill(kMissingKey, {command_, name}));
  }
  std::string wrong_type(std::string_view name, const json& v, std::string_view expected) const override {
    return invalid(name, "invalid type: " + describe(v) + ", expected " + std::string(expected));
  }
  std::string bad_value(std::string_view name, const json& v, std::string_view why) const override {
    return invalid(name, "invalid value: " + describe(v) + ", " + std::string(why));
  }
  std::optional<std::string> not_an_object(const json&) const override { return std::nullopt; }
  // Nested readers get a copy, so their texts still name the same command.
  std::shared_ptr<const strict::Wording> inside(std::string_view) const override {
    return std::make_shared<ArgWording>(*this);
  }

 private:
  std::string invalid(std::string_view name, const std::string& reason) const {
    return fill(kInvalidArgs, {name, command_, reason});
  }

  std::string_view command_;
};

// Reads one command's arguments; a member given as null is absent unless it is required.
strict::ObjectReader arg_reader(Command command, const json& args) {
  return strict::ObjectReader(args, std::make_shared<ArgWording>(command),
                              strict::ObjectReader::Null::IsAbsent);
}

}  // namespace

// Indexes by the enum's value. The static_assert on rows_in_command_order keeps that value equal
// to the row's position.
const CommandRow& command_row(Command command) { return kCommands[static_cast<std::size_t>(command)]; }

std::string_view command_name(Command command) { return command_row(command).name; }

// A linear scan with exact comparison: "Desk_boot" or "desk_boot " finds nothing.
std::optional<Command> find_command(std::string_view name) {
  for (const auto& row : kCommands)
    if (row.name == name) return row.command;
  return std::nullopt;
}

Result<NoArgs> decode_no_args(const json&) { return NoArgs{}; }

Result<DeskLangArgs> decode_lang_args(const json& args) {
  auto r = arg_reader(Command::desk_lang, args);
  auto lang = r.string("lang");
  // The optionals are dereferenced only once the reader reports no error.
  if (r.error()) return Error{*r.error()};
  return DeskLangArgs{std::move(*lang)};
}

Result<DeskProbeArgs> decode_probe_args(const json& args) {
  auto r = arg_reader(Command::desk_probe, args);
  auto url = r.string("url");
  auto title = r.string("title");
  auto ua = r.string("ua");
  auto desk = r.boolean("desk");
  if (r.error()) return Error{*r.error()};
  return DeskProbeArgs{std::move(*url), std::move(*title), std::move(*ua), *desk};
}

Result<DeskPresenceArgs> decode_presence_args(const json& args) {
  auto r = arg_reader(Command::desk_presence, args);
  DeskPresenceArgs out;
  // Each read here passes false, unlike the reads in the other decoders; absent or null members
  // leave their fields empty.
  out.on = r.boolean("on", false);
  out.details = r.string("details", false);
  out.state = r.string("state", false);
  out.start = r.unsigned64("start", false);
  out.largeImage = r.string("largeImage", false);
  if (r.error()) return Error{*r.error()};
  return out;
}

Result<CommandArgs> decode_args(Command command, const json& args) {
  // The row's decoder wraps the specific record in CommandArgs, so the commands that take no
  // arguments yield NoArgs whatever args holds.
  return command_row(command).decode(args);
}

}  // namespace quorvale::bridge
