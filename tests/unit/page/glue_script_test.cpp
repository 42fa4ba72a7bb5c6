/*
 * Tests build_glue_script, which emits a JavaScript snippet from a host list, a user-agent token,
 * a probe flag and a probe delay in milliseconds. The text is checked directly for how the
 * parameters are embedded. Behaviour is checked by writing the script and a JSON scenario to a
 * temporary folder, running the harness under Node.js through popen, and parsing the JSON it
 * prints. Each result lists the bridge calls made, timers set, listeners added, per-key flags and
 * the final user agent. run_all batches many scenarios into one Node.js process, and every fixture
 * test is skipped when no Node.js path was configured.
 */
#include "page/glue_script.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "temp_dir.hpp"

// The script's behaviour is checked by running it under Node.js in a stand-in for the browser
// window (tests/unit/page/glue_harness.js): classification, shortcuts, language report,
// probe timer and user-agent fallback. What only a real web view can show (capture order
// against the page's own listeners, the engine's default actions) is left to the GUI tests.

namespace quorvale {
namespace {

using nlohmann::json;

// Game hosts shared by most cases; the tests below show they are matched exactly, letter case
// included.
const std::vector<std::string> kHosts{"game.localhost", "www.game.localhost", "proto.localhost"};
// Token that game pages get appended to their user agent after a space.
const std::string kToken = "QuorvaleDesktop/1.1.2";

bool have_node() {
  std::string node = QV_NODE;
  // An empty path, or one that contains NOTFOUND, counts as no Node.js.
  return !node.empty() && node.find("NOTFOUND") == std::string::npos;
}

// Writes `text` to `name` in `dir` and returns the file's path.
std::string write_file(const test_support::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir / name;
  // Binary mode writes the text byte for byte, so escaped hostile strings reach Node.js unchanged.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs `args` through node; returns its standard output and sets `status` to its exit code.
std::string run_node(const std::string& args, int& status) {
  // The node path is wrapped in single quotes for the shell, and callers quote their own
  // arguments. Standard error is folded into the output so a failure's message appears in the test
  // log.
  std::string cmd = std::string("'") + QV_NODE + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    // A failed popen gives status -1 and empty output, which callers then report as a failure.
    status = -1;
    return {};
  }
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose returns the wait status, which equals 0 only for a normal exit with code 0.
  status = pclose(p);
  return out;
}

class GlueScript : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp stops every fixture test before it tries to run Node.js.
    if (!have_node()) GTEST_SKIP() << "Node.js is not installed";
  }

  // Runs the script in the harness with one scenario and returns what it observed.
  json run(const std::string& script, const json& scenario) {
    test_support::TempDir dir;
    const std::string script_file = write_file(dir, "script.js", script);
    const std::string scenario_file = write_file(dir, "scenario.json", scenario.dump());
    int status = 0;
    auto out = run_node(
        "'" + std::string(QV_GLUE_HARNESS) + "' '" + script_file + "' '" + scenario_file + "'", status);
    // A non-zero exit is recorded, but parsing still goes on so the output shows in the failure
    // message.
    EXPECT_EQ(status, 0) << out;
    // Parsing with exceptions off marks invalid output as discarded instead of throwing.
    auto result = json::parse(out, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << out;
    return result;
  }

  // Default script: probe off, 12000 ms delay.
  json run(const json& scenario) { return run(build_glue_script(kHosts, kToken, false, 12000), scenario); }

  // Runs many scenarios in one process, each in a fresh window; results in the same order.
  std::vector<json> run_all(const std::string& script, const std::vector<json>& scenarios) {
    // The whole list goes in as one scenario, and the harness answers with one result per element
    // in the same order.
    auto results = run(script, json(scenarios));
    if (!results.is_array() || results.size() != scenarios.size()) {
      ADD_FAILURE() << "harness answered " << results.dump();
      // Placeholders of the expected shape keep each caller's results[i] in range, so a broken
      // harness shows up as failed checks rather than out-of-range reads.
      const json empty = {{"calls", json::array()},
                          {"timers", json::array()},
                          {"listeners", json::array()},
                          {"keys", json::array()},
                          {"ua", ""}};
      return std::vector<json>(scenarios.size(), empty);
    }
    return results.get<std::vector<json>>();
  }

  static std::vector<std::string> commands(const json& result) {
    std::vector<std::string> out;
    // Each call is an array of command name and payload; only the name is kept.
    for (const auto& call : result["calls"]) out.push_back(call[0].get<std::string>());
    return out;
  }
};

TEST(GlueScriptText, ParametersAreJsonLiteralsInTheFirstStatement) {
  auto script = build_glue_script(kHosts, " QuorvaleDesktop/1.1.2 ", true, 250);
  // Hosts and token appear as JSON string literals and the flag and delay bare, all in the first
  // var statement; the spaces around the token are kept as given.
  EXPECT_TRUE(script.starts_with(
      "(function () {\n  var H = [\"game.localhost\",\"www.game.localhost\",\"proto.localhost\"], "
      "TOK = \" QuorvaleDesktop/1.1.2 \", PROBE = true, PMS = 250;"))
      << script.substr(0, 200);
  // An empty host list gives an empty array, and the largest 64-bit delay is printed in full.
  EXPECT_NE(build_glue_script({}, "", false, 18446744073709551615ull)
                .find("H = [], TOK = \"\", PROBE = false, "
                      "PMS = 18446744073709551615;"),
            std::string::npos);
}

TEST_F(GlueScript, HostileParametersStayInsideTheirLiterals) {
  // Quotes, backslashes, a closing script tag, U+2028 and a newline must all stay inside their
  // string literals.
  const std::vector<std::string> hosts{"a\"b", "c\\d", "e'f</script>", "g\u2028h\nI"};
  const std::string token = "Tok\"); window.pwned = 1; (\"\\";
  auto script = build_glue_script(hosts, token, true, 1);
  int status = 0;
  test_support::TempDir dir;
  // --check only parses the script, so a zero exit shows that the hostile values did not break its
  // syntax.
  auto out = run_node("--check '" + write_file(dir, "hostile.js", script) + "'", status);
  EXPECT_EQ(status, 0) << out;

  // The token round-trips unchanged into the user agent that game pages see.
  auto r = run(build_glue_script(kHosts, token, false, 1), {{"ua", "UA"}});
  EXPECT_EQ(r["ua"], "UA " + token);
}

TEST_F(GlueScript, ClassifiesPages) {
  struct Case {
    const char* url;
    bool keys;  // shortcut listeners installed
    bool game;  // language listener installed
  };
  const Case cases[] = {
      {"https://game.localhost/play", true, true},
      {"https://www.game.localhost/", true, true},
      {"https://proto.localhost:8443/x?y#z", true, true},
      {"quorvale://localhost/index.html", true, false},
      {"http://quorvale.localhost/index.html", false, false},
      {"https://quorvale.localhost/index.html", false, false},
      {"http://quorvale.localhost:8080/index.html", false, false},
      {"quorvale://localhost:1/index.html", false, false},
      {"http://game.localhost/play", false, false},
      {"https://sub.game.localhost/", false, false},
      {"https://game.localhost.evil.com/", false, false},
      {"https://auth.localhost/login", false, false},
      {"quorvale://other/index.html", false, false},
      {"quorvale://localhost.evil/index.html", false, false},
      {"ftp://quorvale.localhost/", false, false},
      {"about:blank", false, false},
  };
  std::vector<json> scenarios;
  for (const auto& c : cases) scenarios.push_back({{"url", c.url}, {"ua", "UA"}});
  // All cases run in one Node.js process, each in a fresh window.
  auto results = run_all(build_glue_script(kHosts, kToken, false, 12000), scenarios);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto& r = results[i];
    SCOPED_TRACE(c.url);
    int keydown = 0, keyup = 0, taken = 0, load = 0;
    for (const auto& l : r["listeners"]) {
      // Key listeners count only when they are added for the capture phase.
      if (l["type"] == "keydown" && l["capture"] == true) ++keydown;
      if (l["type"] == "keyup" && l["capture"] == true) ++keyup;
      if (l["type"] == "qv-key-taken") ++taken;
      if (l["type"] == "load") ++load;
    }
    EXPECT_EQ(keydown, c.keys ? 1 : 0);
    EXPECT_EQ(keyup, c.keys ? 1 : 0);
    EXPECT_EQ(taken, c.keys ? 1 : 0);
    EXPECT_EQ(load, c.game ? 1 : 0);
    // The token is added to the user agent on game pages only.
    EXPECT_EQ(r["ua"], c.game ? "UA " + kToken : "UA");
    // No listener outside these four kinds may be added.
    EXPECT_EQ(r["listeners"].size(), static_cast<std::size_t>(keydown + keyup + taken + load));
  }
}

TEST_F(GlueScript, GameHostsCompareExactly) {
  const std::vector<std::string> hosts{"Game.localhost"};
  // "Game.localhost" does not match the page's host game.localhost, so even with the probe on no
  // listener or timer appears.
  auto r = run(build_glue_script(hosts, kToken, true, 5), {{"url", "https://game.localhost/"}});
  EXPECT_TRUE(r["listeners"].empty());
  EXPECT_TRUE(r["timers"].empty());
}

TEST_F(GlueScript, Shortcuts) {
  struct Case {
    const char* name;
    json keys;
    std::vector<std::string> calls;
    std::vector<bool> prevented;  // per event: default cancelled and propagation stopped
  };
  // The modifier object becomes the event, with its type and key added.
  auto down = [](const char* key, json mods = json::object()) {
    mods["type"] = "keydown";
    mods["key"] = key;
    return mods;
  };
  auto up = [](const char* key) { return json{{"type", "keyup"}, {"key", key}}; };
  const json alt = {{"alt", true}};
  // F11 with any modifiers and Alt+Enter (Shift allowed, Ctrl or Meta not) ask for desk_full, and
  // F5 or Ctrl/Meta+R (Shift allowed, Alt not) ask for desk_reload; all of these are cancelled.
  // Escape asks for desk_full_off but still reaches the page. Alt pressed and released alone asks
  // for desk_menu, which any other key, a repeat, another held modifier, a foreign key release or
  // qv-key-taken in between cancels. A non-Latin letter falls back to the key code, while a Latin
  // letter decides by itself.
  const Case cases[] = {
      {"f11", {down("F11")}, {"desk_full"}, {true}},
      {"f11_with_modifiers", {down("F11", {{"ctrl", true}, {"shift", true}})}, {"desk_full"}, {true}},
      {"alt_enter", {down("Enter", alt)}, {"desk_full"}, {true}},
      {"alt_shift_enter", {down("Enter", {{"alt", true}, {"shift", true}})}, {"desk_full"}, {true}},
      {"alt_ctrl_enter", {down("Enter", {{"alt", true}, {"ctrl", true}})}, {}, {false}},
      {"alt_meta_enter", {down("Enter", {{"alt", true}, {"meta", true}})}, {}, {false}},
      {"enter", {down("Enter")}, {}, {false}},
      {"f5", {down("F5")}, {"desk_reload"}, {true}},
      {"ctrl_r", {down("r", {{"ctrl", true}})}, {"desk_reload"}, {true}},
      {"ctrl_shift_r", {down("R", {{"ctrl", true}, {"shift", true}})}, {"desk_reload"}, {true}},
      {"meta_r", {down("r", {{"meta", true}})}, {"desk_reload"}, {true}},
      {"r", {down("r")}, {}, {false}},
      {"alt_r", {down("r", alt)}, {}, {false}},
      {"escape_reaches_page", {down("Escape")}, {"desk_full_off"}, {false}},
      {"alt_alone", {down("Alt", alt), up("Alt")}, {"desk_menu"}, {false, false}},
      {"alt_twice",
       {down("Alt", alt), up("Alt"), down("Alt", alt), up("Alt")},
       {"desk_menu", "desk_menu"},
       {false, false, false, false}},
      {"alt_tab",
       {down("Alt", alt), down("Tab", alt), up("Tab"), up("Alt")},
       {},
       {false, false, false, false}},
      {"alt_held_repeats",
       {down("Alt", alt), down("Alt", {{"alt", true}, {"repeat", true}}), up("Alt")},
       {},
       {false, false, false}},
      {"ctrl_then_alt",
       {down("Control", {{"ctrl", true}}), down("Alt", {{"alt", true}, {"ctrl", true}}), up("Alt")},
       {},
       {false, false, false}},
      {"shift_alt", {down("Alt", {{"alt", true}, {"shift", true}}), up("Alt")}, {}, {false, false}},
      {"alt_f11", {down("Alt", alt), down("F11", alt), up("Alt")}, {"desk_full"}, {false, true, false}},
      {"alt_escape",
       {down("Alt", alt), down("Escape", alt), up("Alt")},
       {"desk_full_off"},
       {false, false, false}},
      {"other_key_up_clears", {down("Alt", alt), up("x"), up("Alt")}, {}, {false, false, false}},
      // The window took F11 while Alt was held (the page never sees that key down).
      {"alt_window_f11_alt",
       {down("Alt", alt), json{{"type", "qv-key-taken"}}, up("Alt")},
       {},
       {false, false, false}},
      // Thai layout: Ctrl+R gives the Thai letter on the R key; the key's code decides.
      {"thai_ctrl_r", {down("\u0e1e", {{"ctrl", true}, {"code", "KeyR"}})}, {"desk_reload"}, {true}},
      {"thai_meta_shift_r",
       {down("\u0e11", {{"meta", true}, {"shift", true}, {"code", "KeyR"}})},
       {"desk_reload"},
       {true}},
      {"thai_r_alone", {down("\u0e1e", {{"code", "KeyR"}})}, {}, {false}},
      {"thai_alt_r", {down("\u0e1e", {{"alt", true}, {"code", "KeyR"}})}, {}, {false}},
      // Latin layouts keep the letter: Dvorak puts "p" on the R key and "r" on the O key.
      {"dvorak_ctrl_p_on_r_key", {down("p", {{"ctrl", true}, {"code", "KeyR"}})}, {}, {false}},
      {"dvorak_ctrl_r_on_o_key", {down("r", {{"ctrl", true}, {"code", "KeyO"}})}, {"desk_reload"}, {true}},
  };
  // Both page kinds that install shortcuts must behave the same way.
  for (const char* url : {"https://game.localhost/play", "quorvale://localhost/index.html"}) {
    std::vector<json> scenarios;
    for (const auto& c : cases) scenarios.push_back({{"url", url}, {"keys", c.keys}});
    auto results = run_all(build_glue_script(kHosts, kToken, false, 12000), scenarios);
    for (std::size_t n = 0; n < std::size(cases); ++n) {
      const auto& c = cases[n];
      const auto& r = results[n];
      SCOPED_TRACE(std::string(url) + " " + c.name);
      EXPECT_EQ(commands(r), c.calls);
      ASSERT_EQ(r["keys"].size(), c.prevented.size());
      for (std::size_t i = 0; i < c.prevented.size(); ++i) {
        EXPECT_EQ(r["keys"][i]["prevented"], c.prevented[i]) << "event " << i;
        // Cancelling the default and stopping propagation always go together.
        EXPECT_EQ(r["keys"][i]["stopped"], c.prevented[i]) << "event " << i;
      }
      // Every shortcut call carries an empty payload.
      for (const auto& call : r["calls"]) EXPECT_EQ(call[1], json::object());
    }
  }
}

TEST_F(GlueScript, NoShortcutsOnOtherSites) {
  auto r = run({{"url", "https://auth.localhost/login"},
                {"keys", {{{"key", "F11"}}, {{"key", "Escape"}}, {{"key", "F5"}}}}});
  // auth.localhost is neither a game page nor the launcher, so none of its keys are taken.
  EXPECT_TRUE(r["calls"].empty());
  for (const auto& k : r["keys"]) EXPECT_EQ(k["prevented"], false);
}

TEST_F(GlueScript, ReportsTheStoredLanguageAfterLoad) {
  struct Case {
    json storage;
    json expected_calls;
  };
  // After the page loads, a stored "mmo.lang" is reported through desk_lang only when it is
  // exactly "en" or "th". Another case, another code, a trailing space, no value or storage that
  // throws all report nothing.
  const Case cases[] = {
      {{{"mmo.lang", "en"}}, json::array({json::array({"desk_lang", {{"lang", "en"}}})})},
      {{{"mmo.lang", "th"}}, json::array({json::array({"desk_lang", {{"lang", "th"}}})})},
      {{{"mmo.lang", "EN"}}, json::array()},
      {{{"mmo.lang", "de"}}, json::array()},
      {{{"mmo.lang", "en "}}, json::array()},
      {json::object(), json::array()},
      {nullptr, json::array()},  // storage that throws when read
  };
  std::vector<json> scenarios;
  for (const auto& c : cases) scenarios.push_back({{"storage", c.storage}, {"load", true}});
  auto results = run_all(build_glue_script(kHosts, kToken, false, 12000), scenarios);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].storage.dump());
    EXPECT_EQ(results[i]["calls"], cases[i].expected_calls);
  }
  // The launcher page never reports a language.
  auto local =
      run({{"url", "quorvale://localhost/index.html"}, {"storage", {{"mmo.lang", "en"}}}, {"load", true}});
  EXPECT_TRUE(local["calls"].empty());
}

TEST_F(GlueScript, ProbeTimerOnlyOnGamePagesInProbeMode) {
  auto off = run(build_glue_script(kHosts, kToken, false, 250), {{"timers", true}});
  // With the probe off, no timer is set.
  EXPECT_TRUE(off["timers"].empty());

  auto local =
      run(build_glue_script(kHosts, kToken, true, 250), {{"url", "quorvale://localhost/index.html"}});
  // With the probe on but on the launcher page, no timer is set either.
  EXPECT_TRUE(local["timers"].empty());

  auto on = run(
      build_glue_script(kHosts, kToken, true, 250),
      {{"url", "https://game.localhost/play?x=1"}, {"title", "The game"}, {"ua", "UA"}, {"timers", true}});
  // One timer uses the configured 250 ms; when it fires, desk_probe reports the url, the title,
  // the user agent with the token, and whether the token is found in it.
  EXPECT_EQ(on["timers"], json::array({250}));
  EXPECT_EQ(on["calls"], json::array({json::array({"desk_probe",
                                                   {{"url", "https://game.localhost/play?x=1"},
                                                    {"title", "The game"},
                                                    {"ua", "UA " + kToken},
                                                    {"desk", true}}})}));
}

TEST_F(GlueScript, ProbeDeskFlagNeedsTheTokenAtAWordStart) {
  struct Case {
    const char* ua;
    bool desk;
  };
  // desk is true only when "QuorvaleDesktop/" starts the user agent or follows a non-letter, and a
  // digit comes after the slash; "xQuorvaleDesktop", "/x" and a missing slash all give false.
  const Case cases[] = {
      {"Mozilla/5.0 QuorvaleDesktop/1.1.2", true}, {"QuorvaleDesktop/0", true},
      {"Mozilla (QuorvaleDesktop/9)", true},       {"Mozilla xQuorvaleDesktop/1.1.2", false},
      {"Mozilla QuorvaleDesktop/x", false},        {"Mozilla QuorvaleDesktop", false},
  };
  // A token that is already present keeps the reported user agent as it is.
  std::vector<json> scenarios;
  for (const auto& c : cases) scenarios.push_back({{"ua", c.ua}, {"timers", true}});
  // With an empty token the user agent stays exactly as reported, and the delay is 0.
  auto results = run_all(build_glue_script(kHosts, "", true, 0), scenarios);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto& r = results[i];
    SCOPED_TRACE(c.ua);
    ASSERT_EQ(r["calls"].size(), 1u);
    EXPECT_EQ(r["calls"][0][1]["ua"], c.ua);
    EXPECT_EQ(r["calls"][0][1]["desk"], c.desk);
  }
}

TEST_F(GlueScript, LongProbeDelaysAreWaitedOutInSteps) {
  auto r = run(build_glue_script(kHosts, kToken, true, 3000000000ull), {{"timers", true}});
  // 3000000000 ms is more than 2147483647, so the wait is split into a first timer of 2147483647
  // ms and then one of 3000000000 - 2147483647 = 852516353 ms.
  EXPECT_EQ(r["timers"], json::array({2147483647, 852516353}));
  EXPECT_TRUE(r["calls"].empty());  // the second step has not fired yet
}

TEST_F(GlueScript, MissingOrFailingBridgeIsHarmless) {
  const json keys = {{{"key", "F11"}}, {{"key", "Escape"}}};
  // false stands for no bridge and "throw" for a bridge that throws. Neither may stop the script,
  // so shortcuts are still cancelled while no call is recorded.
  for (json bridge : {json(false), json("throw")}) {
    SCOPED_TRACE(bridge.dump());
    auto r = run({{"bridge", bridge}, {"keys", keys}, {"storage", {{"mmo.lang", "en"}}}, {"load", true}});
    EXPECT_TRUE(r["calls"].empty());
    EXPECT_EQ(r["keys"][0]["prevented"], true);
  }
}

}  // namespace
}  // namespace quorvale
