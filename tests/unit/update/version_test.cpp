/*
 * Tests for version parsing and ordering. One table of strings is run through strip_v and
 * parse_version and checked against canonical text or a parse failure. A second table checks
 * compare_versions in both directions, including how build metadata affects order and equality.
 */
#include "update/core/feed/version.hpp"

#include <gtest/gtest.h>

namespace quorvale::update {
namespace {

TEST(Version, ParsesAndRewritesCanonically) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: must not parse
  } cases[] = {
      {"1.2.3", "1.2.3"},     {"v1.2.3", "1.2.3"},
      {"vvv0.0.1", "0.0.1"},  {"1.2.3-rc.1+build.007", "1.2.3-rc.1+build.007"},
      {"1.2.3+7", "1.2.3+7"}, {"1.2.3-alpha-1", "1.2.3-alpha-1"},
      {"1.2", nullptr},       {"1", nullptr},
      {"", nullptr},          {"01.2.3", nullptr},
      {"1.2.3-01", nullptr},  {"1.2.3-", nullptr},
      {"1.2.3+", nullptr},    {"1.2.3-a..b", nullptr},
      {"1.2.3.4", nullptr},   {"1.2.x", nullptr},
      {" 1.2.3", nullptr},    {"V1.2.3", nullptr},
      {"1.2.3-é", nullptr},   {"99999999999999999999.0.0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // strip_v runs before parsing, so "vvv0.0.1" must yield "0.0.1" while "V1.2.3" must still
    // fail.
    auto v = parse_version(strip_v(c.text));
    if (c.canonical) {
      // ASSERT ends the test on a failed parse, so to_string is never called on an empty result.
      ASSERT_TRUE(v) << v.error().message;
      EXPECT_EQ(v->to_string(), c.canonical);
    } else {
      EXPECT_FALSE(v);
    }
  }
}

TEST(Version, OrderFollowsPrecedenceThenBuildMetadata) {
  // Each row: a < b.
  const std::pair<const char*, const char*> less[] = {
      {"1.1.2", "1.2.0"},
      {"1.9.0", "1.10.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      // The build-metadata rule: a rebuild is newer than the plain release.
      {"1.1.2", "1.1.2+7"},
      {"1.1.2+7", "1.1.2+8"},
      {"1.1.2+9", "1.1.2+10"},
      {"1.1.2+7", "1.1.2+a"},
      {"1.1.2+7", "1.1.2+7.1"},
      {"1.1.2-rc.1+99", "1.1.2"},
  };
  for (const auto& [a, b] : less) {
    SCOPED_TRACE(std::string(a) + " < " + b);
    // These pairs are parsed without strip_v, so none carries a leading v.
    auto va = parse_version(a), vb = parse_version(b);
    ASSERT_TRUE(va && vb);
    // Checking both argument orders catches a comparator that returns a fixed sign.
    EXPECT_TRUE(compare_versions(*va, *vb) < 0);
    EXPECT_TRUE(compare_versions(*vb, *va) > 0);
  }
  auto x = parse_version("1.2.3-rc.1+b.2"), y = parse_version("1.2.3-rc.1+b.2");
  EXPECT_TRUE(compare_versions(*x, *y) == 0);
  // Build identifiers that differ only in leading zeros are not the same version.
  auto p = parse_version("1.0.0+007"), q = parse_version("1.0.0+7");
  // "+007" and "+7" must differ under both operator!= and compare_versions, even though "+9" sorts
  // below "+10".
  EXPECT_NE(*p, *q);
  EXPECT_TRUE(compare_versions(*p, *q) != 0);
}

}  // namespace
}  // namespace quorvale::update
