#include "lib/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvale {
namespace {

using namespace std::string_literals;

TEST(DecodeUtf8Char, WellFormedSequencesWholeAnythingElseOneByteAsReplacement) {
  struct Case {
    std::string in;
    char32_t cp;
    std::size_t len;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\0x"s, U'\0', 1},
      {"\u0E01", U'\u0E01', 3},
      {"\U0001F600", U'\U0001F600', 4},
      {"\xC0\xAF", U'\uFFFD', 1},          // overlong
      {"\xED\xA0\x80", U'\uFFFD', 1},      // surrogate
      {"\xF4\x90\x80\x80", U'\uFFFD', 1},  // beyond U+10FFFF
      {"\xE0\xB8", U'\uFFFD', 1},          // cut short
      {"\xF5\x80\x80", U'\uFFFD', 1},      // F5-FF begin nothing
      {"\xFF", U'\uFFFD', 1},
      {"\x80", U'\uFFFD', 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto [cp, len] = decode_utf8_char(c.in);
    EXPECT_EQ(cp, c.cp);
    EXPECT_EQ(len, c.len);
  }
}

TEST(ValidUtf8, NulIsACharacter) {
  EXPECT_TRUE(valid_utf8("a\0b\0"s));
  EXPECT_FALSE(valid_utf8("a\0\xFF"s));
}

TEST(TextHelpers, TrimAndReplaceAll) {
  EXPECT_EQ(trim(" \t\f\vx y\r\n"), "x y");
  EXPECT_EQ(trim("\fx\f", " \t\r\n"), "\fx\f");
  EXPECT_EQ(trim(" \t "), "");
  std::string s = "{a}{a}a";
  replace_all(s, "{a}", "{a}{a}");
  EXPECT_EQ(s, "{a}{a}{a}{a}a");
}

// ASCII only, whatever locale GTK has set: a Latin-1 "Ä" (0xC4) or a UTF-8 byte stays as it is.
TEST(TextHelpers, AsciiCaseOnly) {
  EXPECT_EQ(ascii_lower("Content-LENGTH@[Z]\xC4\xC3\x84"), "content-length@[z]\xC4\xC3\x84");
  EXPECT_TRUE(ascii_iequal("Content-Length", "content-length"));
  EXPECT_FALSE(ascii_iequal("content-length", "content-lengt"));
  EXPECT_FALSE(ascii_iequal("\xC4", "\xE4"));
  EXPECT_FALSE(ascii_iequal("[", "{"));  // 0x5B and 0x7B differ by the case bit, but are no letters
}

}  // namespace
}  // namespace quorvale
