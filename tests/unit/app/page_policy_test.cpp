// The content security policy that the built-in pages are served with, read from the setting a
// program is built with, through the function the scheme uses to make each response's header.
// Built once per program, whose suite QV_POLICY_SUITE names.

#include "lib/page_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "lib/build_settings.hpp"

namespace quorvale {
namespace {

using Sources = std::set<std::string>;

std::map<std::string, Sources> directives(const std::string& policy) {
  std::map<std::string, Sources> out;
  std::stringstream all(policy);
  for (std::string part; std::getline(all, part, ';');) {
    std::stringstream words(part);
    std::string name;
    if (!(words >> name)) continue;
    EXPECT_FALSE(out.contains(name)) << name << " given twice: the browser takes only the first";
    Sources& sources = out[name];
    for (std::string s; words >> s;) sources.insert(s);
  }
  return out;
}

TEST(QV_POLICY_SUITE, OnlyWhatTheBuiltInPagesNeed) {
  const std::string header =
      page_policy_with_nonce(build_settings().content_security_policy, "bm9uY2Utb2YtdGVzdA==");
  SCOPED_TRACE(header);
  const auto d = directives(header);
  // Everything not named below is refused.
  EXPECT_EQ(d.at("default-src"), Sources{"'none'"});
  EXPECT_EQ(d.at("script-src"), Sources{"'self'"});
  EXPECT_EQ(d.at("style-src"), (Sources{"'self'", "'nonce-bm9uY2Utb2YtdGVzdA=='"}));
  EXPECT_EQ(d.at("img-src"), Sources{"'self'"});
  // Never framed by a page that could dress itself in the shell's own words.
  EXPECT_EQ(d.at("frame-ancestors"), Sources{"'none'"});
  EXPECT_EQ(d.at("base-uri"), Sources{"'none'"});
  EXPECT_EQ(d.at("form-action"), Sources{"'none'"});
  EXPECT_EQ(d.size(), 8u);

  // The launcher probes the game; the trouble page the address that failed, which is one the
  // window loads: a game host or a sign-in host, over https, each named.
  const Sources& connect = d.at("connect-src");
  const std::string start = nlohmann::json::parse(build_settings().app_config_text).at("start");
  std::smatch origin;
  ASSERT_TRUE(std::regex_search(start, origin, std::regex("^https://[^/?#]+")));
  EXPECT_TRUE(connect.contains(origin.str())) << origin.str();
  const std::regex named_https_host(R"(https://(\*\.)?[a-z0-9-]+(\.[a-z0-9-]+)+)");
  for (const auto& source : connect) {
    EXPECT_TRUE(std::regex_match(source, named_https_host)) << source;
  }
  // Nothing anywhere that widens a directive past the pages' own files and those hosts.
  for (const auto& [name, sources] : d) {
    for (const auto& source : sources) {
      SCOPED_TRACE(name + " " + source);
      EXPECT_NE(source, "*");
      EXPECT_EQ(source.find("unsafe"), std::string::npos);  // -inline, -eval, -hashes
      EXPECT_NE(source, "'strict-dynamic'");
      EXPECT_FALSE(std::regex_match(source, std::regex("[a-z][a-z0-9+.-]*:")));  // https:, data:, blob:
      EXPECT_EQ(source.find("http://"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvale
