#include "app/core/protocol_note.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

TEST(ProtocolNote, TheNoteDecidesHowManyConnections) {
  struct Case {
    std::string_view note;
    int expected;
  } cases[] = {
      {"h2\n", 1},
      {"h3", 1},
      {"h3-29\r\n", 1},
      {"http/1.1\n", kEarlyConnectionsHttp1},
      {"http/1.0\n", kEarlyConnectionsHttp1},
      // A first start, a note that is not a protocol name: as HTTP/1.1.
      {"", kEarlyConnectionsHttp1},
      {"\nh2\n", kEarlyConnectionsHttp1},
      {"H2\n", kEarlyConnectionsHttp1},
      {" h2\n", kEarlyConnectionsHttp1},
      {"h2 spdy\n", kEarlyConnectionsHttp1},
      {std::string_view("h2\0", 3), kEarlyConnectionsHttp1},
      {"h22222222222222222222222222222222\n", kEarlyConnectionsHttp1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.note)));
    EXPECT_EQ(early_connection_count(parse_protocol_note(c.note)), c.expected);
  }
}

TEST(ProtocolNote, OnlyAProtocolNameIsNotedAndReadBack) {
  EXPECT_EQ(protocol_name(""), std::nullopt);  // the page's answer when the protocol is unknown
  EXPECT_EQ(protocol_name("http/1.1\n"), std::nullopt);
  EXPECT_EQ(protocol_name(std::string(33, 'h')), std::nullopt);
  for (const std::string p : {"h2", "http/1.1", "h3-29"}) {
    ASSERT_EQ(protocol_name(p), p);
    EXPECT_EQ(parse_protocol_note(protocol_note_text(p)), p);
  }
}

TEST(ProtocolNote, TheNoteIsWrittenOnlyWhenTheProtocolChanged) {
  EXPECT_EQ(protocol_to_note("h2", std::nullopt), "h2");
  EXPECT_EQ(protocol_to_note("h2", "http/1.1"), "h2");
  EXPECT_EQ(protocol_to_note("http/1.1", "h2"), "http/1.1");
  EXPECT_EQ(protocol_to_note("h2", "h2"), std::nullopt);
  // The page could not tell: what is noted stays.
  EXPECT_EQ(protocol_to_note("", "h2"), std::nullopt);
  EXPECT_EQ(protocol_to_note("", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quorvale
