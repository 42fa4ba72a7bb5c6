/*
 * Tests the update check against FakeHttp, a transport that answers from a table and records each
 * request. static_feed and entry build feed bodies, settings wraps a list of endpoints, and each
 * test calls check_feed with a current version and package kind. It then inspects the pending
 * update, the error, or the requests that were recorded. Other tests cover what check_feed builds
 * on: the order of platform keys, endpoint templates, and strict parsing of absolute URLs. The
 * table of endpoint outcomes shows how the answers from two endpoints combine into one result, and
 * when the check stops asking.
 */
#include "update/core/feed/check.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "fake_http.hpp"
#include "update/core/feed/template.hpp"
#include "update/core/feed/url.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

using testing::FakeHttp;

// In tests that list both endpoints, kA is asked first, so kB is reached only when kA's answer
// lets the check go on.
constexpr const char* kA = "https://a.example/latest.json";
constexpr const char* kB = "https://b.example/latest.json";

// Builds a static feed such as {"version": "2.0.0", "notes": "fixes", "platforms": {...}}, with
// the comma-joined entries the caller passes inside `platforms`.
std::string static_feed(const std::string& version, const std::string& platforms) {
  return R"({"version": ")" + version + R"(", "notes": "fixes", "platforms": {)" + platforms + "}}";
}
// The signature is "sig-" plus the key, so a test can tell from the signature which entry was
// chosen, as with sig-linux-x86_64 below.
std::string entry(const std::string& key, const std::string& url) {
  return "\"" + key + R"(": {"url": ")" + url + R"(", "signature": "sig-)" + key + "\"}";
}

// Only the endpoints vary between tests; the rest of UpdateSettings stays default-constructed.
UpdateSettings settings(std::vector<std::string> endpoints) {
  UpdateSettings s;
  s.endpoints = std::move(endpoints);
  return s;
}

TEST(PlatformKeys, TheArchitectureIsTheBuildsOwn) {
  // A native build: the machine running the tests is the one the program was compiled for, so
  // an arm64 build asks for linux-aarch64 packages, never for x86_64 ones.
  utsname machine{};
  ASSERT_EQ(uname(&machine), 0);
  EXPECT_EQ(kArchName, machine.machine);
  // The last key is the generic one with no package suffix, so it alone carries the bare
  // architecture.
  EXPECT_EQ(platform_keys(PackageKind::Deb).back(), "linux-" + std::string(machine.machine));
}

// The expected lists spell out x86_64, so these hold only on an x86_64 build; the key for the
// package kind comes first, the generic key is the fallback, and None has only the generic key.
TEST(PlatformKeys, MostSpecificFirst) {
  EXPECT_EQ(platform_keys(PackageKind::AppImage),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(PackageKind::Rpm), (std::vector<std::string>{"linux-x86_64-rpm", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(PackageKind::None), (std::vector<std::string>{"linux-x86_64"}));
}

TEST(EndpointTemplate, ReplacesLiteralAndEncodedMarkers) {
  // Markers are replaced whether written as {{name}} or percent-encoded as %7B%7Bname%7D%7D, and
  // every occurrence is replaced (arch appears twice); the version is encoded, so 1.1.2+7 becomes
  // 1.1.2%2B7.
  EXPECT_EQ(
      render_endpoint("https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D"
                      "?b={{bundle_type}}&v={{current_version}}&t={{target}}-{{arch}}&again={{arch}}",
                      "1.1.2+7", PackageKind::AppImage),
      "https://u.example/linux/x86_64/1.1.2%2B7?b=appimage&v=1.1.2%2B7&t=linux-x86_64&again=x86_64");
  // With PackageKind::None, bundle_type renders as "unknown".
  EXPECT_EQ(render_endpoint("https://u.example/{{bundle_type}}", "1.0.0", PackageKind::None),
            "https://u.example/unknown");
  EXPECT_EQ(encode_version("1.0.0-rc.1\x01"), "1.0.0-rc.1%01");
}

TEST(Url, ParsesAbsoluteUrlsOnly) {
  // Surrounding blanks are trimmed, scheme and host are lowercased, the user part keeps its case,
  // the space in the path becomes %20, and the query and fragment stay as written.
  auto u = parse_url("  HTTPS://User@Dl.Example:8443/a b?q={x}#f ");
  ASSERT_TRUE(u) << u.error().message;
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "dl.example");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->href, "https://User@dl.example:8443/a%20b?q={x}#f");
  // An IPv6 host keeps its brackets, an empty path becomes "/", and an explicit 443 stays in href.
  EXPECT_EQ(parse_url("https://[::1]:443")->href, "https://[::1]:443/");
  // Rejected: empty and relative references, a missing or empty host, a port out of range or not
  // numeric, a scheme starting with a digit, and a malformed IPv6 literal.
  for (const char* bad : {"", "latest.json", "/latest.json", "https://", "https://:443/", "https://a b/",
                          "https://host:99999/", "https://host:x/", "1http://host/", "https://[zz]/",
                          // readers of addresses disagree on these hosts
                          "https://evil.example\\@dl.example/", "https://a:b:443/", "https://[::1]x/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

// The AppImage check finds no linux-x86_64-appimage entry, so it takes the generic entry even
// though a deb entry exists; the Deb check then picks the deb entry from the same answer.
TEST(CheckFeed, ChoosesThePackageForThisMachine) {
  FakeHttp http;
  http.answer(kA, 200,
              static_feed("v1.2.0", entry("linux-x86_64", "https://dl.example/generic") + "," +
                                        entry("linux-x86_64-deb", "https://dl.example/deb")));
  auto r = check_feed(settings({kA}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_TRUE(r) << r.error().description;
  ASSERT_TRUE(r->has_value());
  const PendingUpdate& p = **r;
  EXPECT_EQ(p.currentVersion, "1.1.2");
  EXPECT_EQ(p.version, "1.2.0");
  EXPECT_EQ(p.notes, "fixes");
  EXPECT_EQ(p.platformKey, "linux-x86_64");  // after not finding linux-x86_64-appimage
  EXPECT_EQ(p.downloadUrl, "https://dl.example/generic");
  EXPECT_EQ(p.signature, "sig-linux-x86_64");
  // One request per check, asking for JSON with a 20000 ms timeout.
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].headers, (HttpHeaders{{"Accept", "application/json"}}));
  EXPECT_EQ(http.requests[0].timeout, std::chrono::milliseconds(20000));

  r = check_feed(settings({kA}), "1.1.2", PackageKind::Deb, http);
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->platformKey, "linux-x86_64-deb");
  EXPECT_EQ((*r)->downloadUrl, "https://dl.example/deb");
}

// FakeHttp answers only at the rendered URL, so any other rendering fails with no route; a dynamic
// feed has no platforms map, and its one package is reported under the first, most specific key.
TEST(CheckFeed, DynamicFormUsesTheFirstKeyAndTheRenderedEndpoint) {
  FakeHttp http;
  http.answer("https://u.example/linux/x86_64/1.1.2%2B3?kind=appimage", 200,
              R"({"version": "1.1.2+4", "url": "https://dl.example/x", "signature": "s"})");
  auto r = check_feed(
      settings({"https://u.example/{{target}}/%7B%7Barch%7D%7D/{{current_version}}?kind={{bundle_type}}"}),
      "1.1.2+3", PackageKind::AppImage, http);
  ASSERT_TRUE(r) << r.error().description;
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->platformKey, "linux-x86_64-appimage");
  EXPECT_EQ((*r)->version, "1.1.2+4");
  EXPECT_EQ((*r)->downloadUrl, "https://dl.example/x");
}

TEST(CheckFeed, NoNewerVersion) {
  // Equal and older offers, including a "v" prefix and a pre-release of 1.1.2, succeed with an
  // empty optional rather than an error.
  for (const char* offered : {"1.1.2", "v1.1.2", "1.1.1", "1.1.2-rc.9", "0.9.0"}) {
    SCOPED_TRACE(offered);
    FakeHttp http;
    http.answer(kA, 200, static_feed(offered, entry("linux-x86_64", "https://dl.example/g")));
    auto r = check_feed(settings({kA}), "1.1.2", PackageKind::AppImage, http);
    ASSERT_TRUE(r) << r.error().description;
    EXPECT_FALSE(r->has_value());
  }
  FakeHttp http;
  // Build metadata alone makes this offer count as newer: 1.1.2+7 is accepted over 1.1.2.
  http.answer(kA, 200, static_feed("1.1.2+7", entry("linux-x86_64", "https://dl.example/g")));
  auto r = check_feed(settings({kA}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->version, "1.1.2+7");
}

// A 204 stops at once with no update, and a 404 moves on to the next endpoint; a transport failure
// or an invalid feed is kept as the error while the next endpoint is still asked, and a later good
// feed clears it; a body that is not JSON stops after one request.
TEST(CheckFeed, EndpointOutcomes) {
  const std::string good = static_feed("2.0.0", entry("linux-x86_64", "https://dl.example/g"));
  const std::string bad_feed = R"({"version": 2})";
  struct Case {
    const char* name;
    void (*setup)(FakeHttp&, const std::string& good, const std::string& bad);
    std::optional<UpdateErrorKind> error;  // none: outcome is `update`
    bool update;
    // For example 1 when kA's answer ends the check and kB is never asked.
    std::size_t requests;
  } cases[] = {
      {"204 ends at once with no update",
       [](FakeHttp& h, auto&, auto&) { h.answer(kA, 204), h.answer(kB, 500); },
       {},
       false,
       1},
      {"404 from every endpoint", [](FakeHttp& h, auto&, auto&) { h.answer(kA, 404), h.answer(kB, 503); },
       UpdateErrorKind::NoUsableFeed, false, 2},
      {"404 then a good feed",
       [](FakeHttp& h, auto& g, auto&) { h.answer(kA, 404), h.answer(kB, 200, g); },
       {},
       true,
       2},
      {"transport error is remembered past a 404",
       [](FakeHttp& h, auto&, auto&) { h.fail(kA, "connection refused"), h.answer(kB, 404); },
       UpdateErrorKind::Transport, false, 2},
      {"a good feed forgets an earlier error",
       [](FakeHttp& h, auto& g, auto&) { h.fail(kA, "timed out"), h.answer(kB, 200, g); },
       {},
       true,
       2},
      {"an invalid feed is remembered, the next endpoint asked",
       [](FakeHttp& h, auto&, auto& b) { h.answer(kA, 200, b), h.answer(kB, 404); },
       UpdateErrorKind::InvalidFeed, false, 2},
      {"a body that is not JSON ends the check",
       [](FakeHttp& h, auto& g, auto&) { h.answer(kA, 200, "<html>hi</html>"), h.answer(kB, 200, g); },
       UpdateErrorKind::Transport, false, 1},
      {"the first good feed wins",
       [](FakeHttp& h, auto& g, auto&) { h.answer(kA, 200, g), h.answer(kB, 500); },
       {},
       true,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh FakeHttp per case, so that requests counts only this case's calls.
    FakeHttp http;
    c.setup(http, good, bad_feed);
    auto r = check_feed(settings({kA, kB}), "1.1.2", PackageKind::AppImage, http);
    EXPECT_EQ(http.requests.size(), c.requests);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, *c.error) << r.error().description;
    } else {
      ASSERT_TRUE(r) << r.error().description;
      EXPECT_EQ(r->has_value(), c.update);
    }
  }
}

TEST(CheckFeed, ErrorTexts) {
  FakeHttp http;
  http.answer(kA, 404);
  auto r = check_feed(settings({kA}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "Could not fetch a valid release JSON from the remote");

  // answer replaces kA's earlier entry, so the same FakeHttp serves a new feed; the error lists
  // every key tried, most specific first.
  http.answer(kA, 200, static_feed("2.0.0", entry("windows-x86_64", "https://dl.example/w")));
  r = check_feed(settings({kA}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().description,
      "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in the "
      "response `platforms` object");

  // Key lookup is exact: case matters.
  http.answer(kA, 200, static_feed("2.0.0", entry("Linux-x86_64", "https://dl.example/w")));
  r = check_feed(settings({kA}), "1.1.2", PackageKind::None, http);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::NoPackage);

  // With no endpoints the check fails with its own text.
  r = check_feed(settings({}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "Updater does not have any endpoints set.");

  http.requests.clear();
  // Every endpoint is checked for a secure scheme before any is asked: the http endpoint comes
  // second, yet kA, which has an answer, is never requested.
  r = check_feed(settings({kA, "http://plain.example/latest.json"}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description,
            "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_TRUE(http.requests.empty());

  // The template renders to a host with a space in it, which URL parsing rejects, so the error
  // kind is Url.
  r = check_feed(settings({"https://{{arch}} x/"}), "1.1.2", PackageKind::AppImage, http);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::Url);
}

}  // namespace
}  // namespace quorvale::update
