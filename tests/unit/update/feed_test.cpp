/*
 * Tests parse_feed_release, which reads a feed body as a release in one of two forms. The static
 * form has a `platforms` map of url and signature per platform; the dynamic form puts url and
 * signature at the top level; both carry a version, optional notes and an RFC 3339 pub_date. The
 * cases pin down which forms are accepted, which error kind and text each bad document gives, and
 * the limit on nesting depth. parse_rfc3339 is tested on its own.
 */
#include "update/core/feed/feed.hpp"

#include <gtest/gtest.h>

#include "update/core/feed/date.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

// A valid package entry, used both as a platform entry and as the good entry beside a broken one.
constexpr const char* kPkg = R"({"url": "https://dl.example/q.AppImage.tar.gz", "signature": "c2ln"})";

// Wraps members in braces, so each case lists only the members it needs.
std::string with(const std::string& members) { return "{" + members + "}"; }

TEST(FeedRelease, StaticAndDynamicForms) {
  // A "v" prefix on the version is dropped, and pub_date is read into its fields, so hour is 10.
  auto st = parse_feed_release(with(R"("version": "v1.2.0", "notes": "n", "pub_date": "2024-05-01T10:00:00Z",
      "url": 7, "platforms": {"linux-x86_64": )" +
                                    std::string(kPkg) + R"(, "windows-x86_64": )" + kPkg + "}"));
  ASSERT_TRUE(st) << st.error().description;
  EXPECT_EQ(st->version.to_string(), "1.2.0");
  EXPECT_EQ(st->notes, "n");
  ASSERT_TRUE(st->pubDate);
  EXPECT_EQ(st->pubDate->hour, 10);
  ASSERT_TRUE(st->platforms);
  EXPECT_EQ(st->platforms->size(), 2u);
  EXPECT_EQ(st->platforms->at("linux-x86_64").url, "https://dl.example/q.AppImage.tar.gz");
  EXPECT_FALSE(st->dynamic);  // the top-level "url" is ignored, whatever its type

  // Dynamic form: "name" is accepted in place of "version", null notes, pub_date and platforms
  // count as absent, and an unknown member such as extra is ignored.
  auto dy = parse_feed_release(with(R"("name": "2.0.0", "notes": null, "pub_date": null, "platforms": null,
      "url": "https://dl.example/x", "signature": "c2ln", "extra": [1, 2])"));
  ASSERT_TRUE(dy) << dy.error().description;
  EXPECT_EQ(dy->version.to_string(), "2.0.0");
  EXPECT_FALSE(dy->notes);
  ASSERT_TRUE(dy->dynamic);
  EXPECT_EQ(dy->dynamic->url, "https://dl.example/x");
  EXPECT_EQ(dy->dynamic->signature, "c2ln");
}

TEST(FeedRelease, DeepNestingIsRefused) {
  // Within the feed's size limit a hostile server could nest half a million brackets; the
  // reader stops at a depth no real feed comes near.
  const std::string base =
      R"("version": "2.0.0", "url": "https://dl.example/x", "signature": "s", "extra": )";
  // For example, nested(2) gives [[]].
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_feed_release(with(base + nested(63))));  // 64 levels with the document's own
  // 64 nested arrays inside the enclosing object make 65 levels, one past the limit.
  EXPECT_FALSE(parse_feed_release(with(base + nested(64))));
  // The error text names the limit and the line where the limit was passed.
  auto deep = parse_feed_release(with(base + nested(500'000)));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().description.find("nesting deeper than 64 levels at line 1"), std::string::npos)
      << deep.error().description;
}

TEST(FeedRelease, InvalidDocuments) {
  const std::string dyn = R"("url": "https://dl.example/x", "signature": "s")";
  struct Case {
    std::string body;
    // A part of the expected description; "name" beside "version" is also reported as a duplicate
    // `version`.
    std::string contains;
  } cases[] = {
      {with(R"("version": 1.2, )" + dyn), "invalid type for `version`"},
      {with(R"("version": "1.2", )" + dyn), "invalid value for `version`"},
      {with(dyn), "missing member `version`"},
      {with(R"("version": "1.2.0", "name": "1.2.0", )" + dyn), "duplicate member `version`"},
      {with(R"("version": "1.2.0", "version": "1.3.0", )" + dyn), "duplicate member `version`"},
      {with(R"("version": "1.2.0", "notes": "a", "notes": "b", )" + dyn), "duplicate member `notes`"},
      {with(R"("version": "1.2.0", "pub_date": "2024-05-01", )" + dyn), "invalid value for `pub_date`: "},
      {with(R"("version": "1.2.0", "pub_date": "2024-05-01T10:00:00", )" + dyn),
       "invalid value for `pub_date`: "},
      {with(R"("version": "1.2.0", "notes": 3, )" + dyn), "invalid type for `notes`"},
      {with(R"("version": "1.2.0", "signature": "s")"), std::string(text::kUrlNotSet)},
      {with(R"("version": "1.2.0", "url": null, "signature": "s")"), std::string(text::kUrlNotSet)},
      {with(R"("version": "1.2.0", "url": "https://dl.example/x")"), std::string(text::kSignatureNotSet)},
      {with(R"("version": "1.2.0", "url": "not a url", "signature": "s")"), "invalid value for `url`"},
      {with(R"("version": "1.2.0", "platforms": [])"), "invalid type for `platforms`"},
      // One broken entry for another system spoils the whole document.
      {with(R"("version": "1.2.0", "platforms": {"linux-x86_64": )" + std::string(kPkg) +
            R"(, "darwin-aarch64": {"url": "https://dl.example/m"}})"),
       "missing member `signature`"},
      {with(R"("version": "1.2.0", "platforms": {"linux-x86_64": )" + std::string(kPkg) +
            R"(, "windows-x86_64": {"url": "relative/path", "signature": "s"}})"),
       "invalid value for `url`"},
      {with(R"("version": "1.2.0", "platforms": {"linux-x86_64": "https://dl.example/x"})"),
       "invalid type for `linux-x86_64`"},
      {"[1, 2]", "invalid type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = parse_feed_release(c.body);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, UpdateErrorKind::InvalidFeed);
    EXPECT_NE(r.error().description.find(c.contains), std::string::npos) << r.error().description;
  }
}

TEST(FeedRelease, BodyThatIsNotJsonIsATransportError) {
  // Input that does not parse as JSON is a Transport error whose text starts with the decoding
  // prefix; this includes an empty body and text after the object. A well-formed but wrong
  // document is InvalidFeed instead.
  for (const char* body : {"<!doctype html><html></html>", "", "{\"version\": \"1.0.0\"} trailing"}) {
    SCOPED_TRACE(body);
    auto r = parse_feed_release(body);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, UpdateErrorKind::Transport);
    EXPECT_EQ(r.error().description.rfind("error decoding response body: ", 0), 0u);
  }
}

TEST(Rfc3339, AcceptsDateTimesWithZoneAndRejectsTheRest) {
  // Accepted: lowercase t and z, a space as the separator, an offset with a colon, a leap second,
  // and a fraction of any length.
  for (const char* ok : {"2024-05-01T10:00:00Z", "2024-05-01t10:00:00z", "2024-05-01 10:00:00+07:00",
                         "2024-02-29T23:59:60.123456789123-00:30", "2024-12-31T00:00:00.5Z"}) {
    EXPECT_TRUE(parse_rfc3339(ok)) << ok;
  }
  // Rejected: a date or time with no zone, 29 February in a non-leap year, month 13, hour 24,
  // missing seconds, an offset without a colon, an empty fraction, a trailing space, and a
  // two-digit year.
  for (const char* bad : {"2024-05-01", "2024-05-01T10:00:00", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                          "2024-05-01T24:00:00Z", "2024-05-01T10:00Z", "2024-05-01T10:00:00+0700",
                          "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00Z ", "24-05-01T10:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
  auto d = parse_rfc3339("2024-05-01T10:00:00-02:30");
  ASSERT_TRUE(d);
  // The offset is kept in signed minutes: -02:30 gives -(2*60+30) = -150.
  EXPECT_EQ(d->offsetMinutes, -150);
}

}  // namespace
}  // namespace quorvale::update
