/*
 * Tests the pure presence helpers. `parse_file_cfg` either accepts the whole document or falls
 * back to the built-in config. `activity_from_request` fills defaults from that config.
 * `nonce_text` renders whole epoch milliseconds. `build_set_activity` and `build_handshake` build
 * the JSON sent over the IPC socket. Each JSON result goes through `encode_frame` and has its
 * header cut off, so the expectations compare the exact payload text: key order, escaping and
 * number form included.
 */
#include "presence/activity.hpp"

#include <gtest/gtest.h>

#include "presence/frame.hpp"

namespace quorvale::presence {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// The config every rejected document must yield as a whole; no case keeps a valid member from a
// bad document.
const FileCfg kBuiltin{"1187204583901638656", "logo"};

// Drops the 8-byte frame header (opcode, then payload length), leaving the compact JSON text
// exactly as it would be written.
std::string compact(const nlohmann::json& j) { return encode_frame(Opcode::Frame, j).substr(8); }

system_clock::time_point at_ms(long long ms) { return system_clock::time_point(milliseconds(ms)); }

// Any single flaw, such as a missing, duplicated, null or mistyped member, a truncated object,
// trailing text, a non-object or empty input, gives `kBuiltin`. Extra members are ignored.
TEST(FileCfgTest, ReadsTheDocumentOrFallsBackAsAWhole) {
  struct Case {
    const char* name;
    const char* text;
    FileCfg expected;
  } cases[] = {
      {"shipped", R"({"applicationId": "42", "largeImage": "crest"})", {"42", "crest"}},
      {"other members ignored", R"({"applicationId":"42","largeImage":"crest","x":[1]})", {"42", "crest"}},
      {"missing member", R"({"applicationId":"42"})", kBuiltin},
      {"duplicate member", R"({"applicationId":"42","largeImage":"a","largeImage":"b"})", kBuiltin},
      {"id as number", R"({"applicationId":42,"largeImage":"crest"})", kBuiltin},
      {"image null", R"({"applicationId":"42","largeImage":null})", kBuiltin},
      {"malformed", R"({"applicationId":"42","largeImage":"crest")", kBuiltin},
      {"trailing text", R"({"applicationId":"42","largeImage":"crest"} x)", kBuiltin},
      {"not an object", R"(["42","crest"])", kBuiltin},
      {"empty", "", kBuiltin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_file_cfg(c.text), c.expected);
  }
}

// Missing or empty details fall back to "Quorvale", and a missing or empty image to the config's
// image. A missing state becomes "" and a missing start becomes 0, while `on` defaults to true.
// Non-empty text is kept untrimmed, so a state of " " stays " ".
TEST(ActivityFromRequestTest, FillsDefaults) {
  const FileCfg cfg{"1", "logo"};
  struct Case {
    const char* name;
    std::optional<bool> on;
    std::optional<std::string> details, state;
    std::optional<std::uint64_t> start;
    std::optional<std::string> image;
    // Expected fields in order: details, state, image, start, on.
    PresenceActivity expected;
  } cases[] = {
      {"nothing given", {}, {}, {}, {}, {}, {"Quorvale", "", "logo", 0, true}},
      {"empty details and image", {}, "", "", {}, "", {"Quorvale", "", "logo", 0, true}},
      {"all given",
       true,
       "Hunting",
       "Forest",
       1700000000,
       "map",
       {"Hunting", "Forest", "map", 1700000000, true}},
      {"largest start", {}, "d", " ", UINT64_MAX, {}, {"d", " ", "logo", UINT64_MAX, true}},
      {"off keeps the rest", false, "d", "s", 5, "m", {"d", "s", "m", 5, false}},
      {"texts untrimmed", {}, "  ล่าบอส  ", "\t", {}, " ", {"  ล่าบอส  ", "\t", " ", 0, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(activity_from_request(c.on, c.details, c.state, c.start, c.image, cfg), c.expected);
  }
}

// Sub-millisecond parts are cut off: 1999999 µs gives "1999". Any time before the epoch, even 1 µs
// before, gives "0".
TEST(NonceTest, WholeMillisecondsSinceTheEpoch) {
  EXPECT_EQ(nonce_text(at_ms(0)), "0");
  EXPECT_EQ(nonce_text(at_ms(1700000000123)), "1700000000123");
  EXPECT_EQ(nonce_text(system_clock::time_point(std::chrono::microseconds(1999999))), "1999");
  EXPECT_EQ(nonce_text(at_ms(-5)), "0");
  EXPECT_EQ(nonce_text(system_clock::time_point(std::chrono::microseconds(-1))), "0");
}

// Keys come out in alphabetical order at every level. `large_text` repeats the details. A start of
// 0 leaves out "timestamps", while an empty state is still written. A start of `UINT64_MAX` is
// written as a plain integer.
TEST(SetActivityTest, MembersSortedCompactAndComplete) {
  struct Case {
    const char* name;
    std::optional<PresenceActivity> activity;
    const char* expected;
  } cases[] = {
      {"with start", PresenceActivity{"Hunting", "Forest", "map", 1700000000, true},
       R"({"args":{"activity":{"assets":{"large_image":"map","large_text":"Hunting"},"details":"Hunting",)"
       R"("state":"Forest","timestamps":{"start":1700000000}},"pid":4242},"cmd":"SET_ACTIVITY",)"
       R"("nonce":"1700000000123"})"},
      {"defaults: empty state kept, no timestamps", PresenceActivity{"Quorvale", "", "logo", 0, true},
       R"({"args":{"activity":{"assets":{"large_image":"logo","large_text":"Quorvale"},"details":"Quorvale",)"
       R"("state":""},"pid":4242},"cmd":"SET_ACTIVITY","nonce":"1700000000123"})"},
      {"largest start as an integer", PresenceActivity{"a", "b", "c", UINT64_MAX, true},
       R"({"args":{"activity":{"assets":{"large_image":"c","large_text":"a"},"details":"a","state":"b",)"
       R"("timestamps":{"start":18446744073709551615}},"pid":4242},"cmd":"SET_ACTIVITY",)"
       R"("nonce":"1700000000123"})"},
      {"texts escaped as JSON needs, UTF-8 kept", PresenceActivity{"ล่า \"บอส\"", "a\\b\n", "x", 0, true},
       "{\"args\":{\"activity\":{\"assets\":{\"large_image\":\"x\",\"large_text\":\"ล่า \\\"บอส\\\"\"},"
       "\"details\":\"ล่า \\\"บอส\\\"\",\"state\":\"a\\\\b\\n\"},\"pid\":4242},\"cmd\":\"SET_ACTIVITY\","
       "\"nonce\":\"1700000000123\"}"},
      {"clearing", std::nullopt,
       R"({"args":{"activity":null,"pid":4242},"cmd":"SET_ACTIVITY","nonce":"1700000000123"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No activity means clearing, which must serialise as "activity":null.
    const PresenceActivity* a = c.activity ? &*c.activity : nullptr;
    // A fixed time and pid make the nonce ("1700000000123") and the pid predictable.
    EXPECT_EQ(compact(build_set_activity(a, at_ms(1700000000123), 4242)), c.expected);
  }
}

// 4294967295 must come out unsigned, not as a negative number.
TEST(SetActivityTest, LargestPidIsUnsigned) {
  auto j = build_set_activity(nullptr, at_ms(1), 4294967295u);
  EXPECT_EQ(compact(j["args"]), R"({"activity":null,"pid":4294967295})");
}

// The client id is written as a string, followed by the protocol version 1.
TEST(HandshakeTest, ClientIdThenVersion) {
  EXPECT_EQ(compact(build_handshake(FileCfg{"1187204583901638656", "logo"})),
            R"({"client_id":"1187204583901638656","v":1})");
}

}  // namespace
}  // namespace quorvale::presence
