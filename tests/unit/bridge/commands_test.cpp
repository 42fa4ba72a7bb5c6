/*
 * Checks the command table and the argument decoders: find_command maps an exact name to a
 * Command, and decode_args picks that command's decoder, giving either a variant of argument
 * structs or an error. Every error follows one form that names the member and command, then a
 * reason naming the missing key or the JSON type found and what was expected. The parameterised
 * suite pins these texts. The later tests pin what is accepted: extra members are ignored,
 * presence members are optional with null treated as absent, start takes the full unsigned 64-bit
 * range, and commands without arguments take any JSON.
 */
#include "bridge/core/commands.hpp"

#include <gtest/gtest.h>

namespace quorvale::bridge {
namespace {

using nlohmann::json;

// Each entry of kAllCommands is sent through its own name and back, then near-misses are checked:
// a prefix, a trailing space, a capital letter, a ten-byte view with an embedded NUL, and a name
// in another plugin's form.
TEST(FindCommand, MatchesOnlyTheEightNamesExactly) {
  for (Command c : kAllCommands) {
    SCOPED_TRACE(std::string(command_name(c)));
    EXPECT_EQ(find_command(command_name(c)), c);
  }
  for (std::string_view name : std::initializer_list<std::string_view>{
           "desk_boo", "desk_boot ", "Desk_boot", "desk_", "", "desk_full_of", "desk_fulloff",
           "plugin:window|close", std::string_view("desk_boot\0", 10)}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_FALSE(find_command(name));
  }
}

// One row per rejected input: name becomes the test's name, args is parsed as JSON, and error is
// the whole expected message.
struct ErrorCase {
  const char* name;
  Command command;
  const char* args;
  const char* error;
};

class ArgumentErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ArgumentErrors, RejectWithTheBridgeText) {
  const auto& c = GetParam();
  auto result = decode_args(c.command, json::parse(c.args));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, c.error);
}

// The final lambda turns each row's name into the test name, so a failure reads as
// Cases/ArgumentErrors.lang_null. In presence_start_too_large, 2^64 is parsed as a floating-point
// number, so the reason reports a float type, while a negative integer gets "invalid value"
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    testing::Values(
        ErrorCase{"lang_missing", Command::desk_lang, R"({})",
                  "invalid args `lang` for command `desk_lang`: command desk_lang missing required key lang"},
        ErrorCase{"lang_null", Command::desk_lang, R"({"lang":null})",
                  "invalid args `lang` for command `desk_lang`: invalid type: null, expected a string"},
        ErrorCase{
            "lang_number", Command::desk_lang, R"({"lang":5})",
            "invalid args `lang` for command `desk_lang`: invalid type: integer `5`, expected a string"},
        ErrorCase{"lang_case_sensitive_name", Command::desk_lang, R"({"Lang":"en"})",
                  "invalid args `lang` for command `desk_lang`: command desk_lang missing required key lang"},
        // Members are decoded in order: the first bad one is reported, even if a later one is also bad.
        ErrorCase{
            "probe_first_failure_wins", Command::desk_probe, R"({"url":1,"title":"t","ua":"u"})",
            "invalid args `url` for command `desk_probe`: invalid type: integer `1`, expected a string"},
        ErrorCase{
            "probe_missing_desk", Command::desk_probe, R"({"url":"u","title":"t","ua":"a"})",
            "invalid args `desk` for command `desk_probe`: command desk_probe missing required key desk"},
        ErrorCase{"probe_desk_string", Command::desk_probe,
                  R"({"url":"u","title":"t","ua":"a","desk":"true"})",
                  "invalid args `desk` for command `desk_probe`: invalid type: string \"true\", expected a "
                  "boolean"},
        ErrorCase{
            "probe_title_missing_before_bad_desk", Command::desk_probe, R"({"url":"u","ua":"a","desk":1})",
            "invalid args `title` for command `desk_probe`: command desk_probe missing required key title"},
        ErrorCase{"presence_on_string", Command::desk_presence, R"({"on":"yes","start":-1})",
                  "invalid args `on` for command `desk_presence`: invalid type: string \"yes\", expected a "
                  "boolean"},
        ErrorCase{
            "presence_details_array", Command::desk_presence, R"({"details":["a"]})",
            "invalid args `details` for command `desk_presence`: invalid type: array, expected a string"},
        ErrorCase{
            "presence_state_object", Command::desk_presence, R"({"state":{}})",
            "invalid args `state` for command `desk_presence`: invalid type: object, expected a string"},
        ErrorCase{
            "presence_start_negative", Command::desk_presence, R"({"start":-1})",
            "invalid args `start` for command `desk_presence`: invalid value: integer `-1`, expected an "
            "unsigned 64-bit integer"},
        ErrorCase{"presence_start_fraction", Command::desk_presence, R"({"start":1.5})",
                  "invalid args `start` for command `desk_presence`: invalid type: floating point `1.5`, "
                  "expected an unsigned 64-bit integer"},
        ErrorCase{"presence_start_too_large", Command::desk_presence, R"({"start":18446744073709551616})",
                  "invalid args `start` for command `desk_presence`: invalid type: floating point "
                  "`1.8446744073709552e+19`, expected an unsigned 64-bit integer"},
        ErrorCase{"presence_start_string", Command::desk_presence, R"({"start":"1"})",
                  "invalid args `start` for command `desk_presence`: invalid type: string \"1\", expected an "
                  "unsigned 64-bit integer"},
        ErrorCase{
            "presence_large_image_bool", Command::desk_presence, R"({"largeImage":false})",
            "invalid args `largeImage` for command `desk_presence`: invalid type: boolean `false`, expected "
            "a string"},
        // A reason quotes the page's string escaped, never raw.
        ErrorCase{
            "probe_control_chars_escaped", Command::desk_probe,
            R"({"url":"u","title":"t","ua":"a","desk":"x\n\"y"})",
            "invalid args `desk` for command `desk_probe`: invalid type: string \"x\\n\\\"y\", expected a "
            "boolean"}),
    [](const auto& info) { return std::string(info.param.name); });

// Any string passes, including a region-tagged one, and members other than lang are ignored, even
// ones that share a name with another command's member.
TEST(DecodeArgs, LangTakesAnyStringAndIgnoresOtherMembers) {
  auto r = decode_lang_args(json::parse(R"({"lang":"en-US","extra":[1,2],"desk":5})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->lang, "en-US");
}

TEST(DecodeArgs, ProbeReadsAllFourMembers) {
  auto r =
      decode_probe_args(json::parse(R"({"url":"https://g/p","title":"A ua=b","ua":"UA","desk":true,"x":1})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (DeskProbeArgs{"https://g/p", "A ua=b", "UA", true}));
}

// A member that is null decodes the same as a missing one, so both documents equal a default
// DeskPresenceArgs; empty strings and zero are kept as given, not folded to absent.
TEST(DecodeArgs, PresenceMembersAreOptionalAndNullIsAbsent) {
  auto empty = decode_presence_args(json::object());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, DeskPresenceArgs{});

  auto nulls = decode_presence_args(
      json::parse(R"({"on":null,"details":null,"state":null,"start":null,"largeImage":null})"));
  ASSERT_TRUE(nulls.ok());
  EXPECT_EQ(*nulls, DeskPresenceArgs{});

  auto full = decode_presence_args(
      json::parse(R"({"on":false,"details":"","state":"","start":0,"largeImage":"map","unknown":{}})"));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, (DeskPresenceArgs{false, "", "", 0, "map"}));
}

// Covers 0, a thirteen-digit value, 2^63 (one past the signed maximum) and 2^64−1 (the unsigned
// maximum); each document is built by splicing the digits into the JSON text.
TEST(DecodeArgs, PresenceStartCoversTheWholeUnsignedRange) {
  for (auto [text, value] : {std::pair{"0", 0ull}, std::pair{"1700000000000", 1700000000000ull},
                             std::pair{"9223372036854775808", 9223372036854775808ull},
                             std::pair{"18446744073709551615", 18446744073709551615ull}}) {
    SCOPED_TRACE(text);
    auto r = decode_presence_args(json::parse(std::string(R"({"start":)") + text + "}"));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->start, value);
  }
}

// Commands without arguments yield NoArgs whatever is sent, including members that would fail
// desk_lang's decoder and a bare JSON null.
TEST(DecodeArgs, CommandsWithoutArgumentsAcceptAnything) {
  for (Command c : {Command::desk_boot, Command::desk_menu, Command::desk_full, Command::desk_full_off,
                    Command::desk_reload}) {
    for (const char* args : {R"({})", R"({"lang":5,"x":null})", "null"}) {
      SCOPED_TRACE(std::string(command_name(c)) + " " + args);
      auto r = decode_args(c, json::parse(args));
      ASSERT_TRUE(r.ok());
      EXPECT_TRUE(std::holds_alternative<NoArgs>(*r));
    }
  }
}

// A non-object argument is read as having no members, so desk_lang fails on its missing required
// key while desk_presence, whose members are all optional, succeeds with defaults.
TEST(DecodeArgs, NonObjectArgumentsHaveNoMembers) {
  auto lang = decode_args(Command::desk_lang, json::parse(R"(["en"])"));
  ASSERT_FALSE(lang.ok());
  EXPECT_EQ(lang.error().message,
            "invalid args `lang` for command `desk_lang`: command desk_lang missing required key lang");
  auto presence = decode_args(Command::desk_presence, json::parse("7"));
  ASSERT_TRUE(presence.ok());
  EXPECT_EQ(std::get<DeskPresenceArgs>(*presence), DeskPresenceArgs{});
}

TEST(DecodeArgs, DispatchesToTheCommandsDecoder) {
  auto r = decode_args(Command::desk_lang, json::parse(R"({"lang":"th"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::get<DeskLangArgs>(*r).lang, "th");
}

}  // namespace
}  // namespace quorvale::bridge
