/*
 * Runs run_update_flow against FakePorts, which records every call it receives as a line of text,
 * and a FakeHttp that answers feed URLs with canned responses. Each test sets the feed body,
 * dialog answer, language or install outcome. It then checks the recorded order of events, the log
 * lines, the HTTP requests and the dialogs shown. Together the tests pin the order sleep, feed
 * variable, check, language, ask, install, restart, and how each failure ends in a log line or a
 * warning.
 */
#include "update/core/update_flow.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "fake_http.hpp"

namespace quorvale::update {
namespace {

using testing::FakeHttp;

// Both URLs share the domain given in inputs(), which install-failure notices end with.
constexpr const char* kBuiltIn = "https://game.example/download/desktop/latest.json";
constexpr const char* kPackage = "https://game.example/download/app-1.2.0.AppImage";

// Builds release JSON with one linux-x86_64 entry pointing at kPackage; notes_json is inserted
// raw, so callers pass JSON such as null or a quoted string.
std::string feed(const std::string& version, const std::string& notes_json = "null") {
  return R"({"version": ")" + version + R"(", "notes": )" + notes_json +
         R"(, "platforms": {"linux-x86_64": {"url": ")" + kPackage + R"(", "signature": "c2ln"}}})";
}

// Records everything the flow does, in order, as text.
class FakePorts : public UpdatePorts {
 public:
  // Every override appends to events before answering, so a test can check both which ports were
  // used and in what order.
  void sleep(std::chrono::milliseconds d) override { events.push_back("sleep " + std::to_string(d.count())); }
  std::optional<std::string> feed_override() override {
    events.push_back("read feed variable");
    return feedVariable;
  }
  HttpTransport& http() override { return net; }
  void log(const std::string& line) override {
    events.push_back("log " + line);
    logs.push_back(line);
  }
  std::string language() override {
    events.push_back("language");
    return lang;
  }
  std::optional<std::string> ask(const MessageDialog& d) override {
    events.push_back("ask");
    asked = d;
    return answer;
  }
  void notify(const MessageDialog& d) override {
    events.push_back("notify");
    notified = d;
  }
  // Records the version and URL taken from the feed, then runs installThrows when set, so its
  // exception escapes before installResult is returned.
  UpdateStatus install(const PendingUpdate& u) override {
    events.push_back("install " + u.version + " from " + u.downloadUrl);
    if (installThrows) installThrows();
    return installResult;
  }
  void restart() override { events.push_back("restart"); }

  FakeHttp net;
  std::optional<std::string> feedVariable;
  std::string lang = "en";
  std::optional<std::string> answer;
  UpdateStatus installResult = Ok{};
  std::function<void()> installThrows;
  std::vector<std::string> events, logs;
  std::optional<MessageDialog> asked, notified;
};

// The built-in feed and the domain agree, and programPath holds a path rather than an Error.
UpdateTaskInputs inputs() {
  UpdateTaskInputs in;
  in.currentVersion = "1.1.2";
  in.settings.endpoints = {kBuiltIn};
  in.settings.pubkey = "key";
  in.programPath = std::string("/opt/quorvale/Quorvale.AppImage");
  in.domain = "game.example";
  return in;
}

TEST(UpdateCheckEnabled, OnlyExactlyZeroSwitchesOff) {
  EXPECT_FALSE(update_check_enabled(std::string("0")));
  // Any other text keeps the check on, including padded zeros and words like no or false; an unset
  // variable does too.
  for (const char* v : {"00", "1", "", "no", "false", " 0", "0 "}) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(update_check_enabled(std::string(v)));
  }
  EXPECT_TRUE(update_check_enabled(std::nullopt));
}

TEST(UpdateFlow, UpToDateAfterTheDelayWithA20SecondFeedLimit) {
  FakePorts ports;
  ports.net.answer(kBuiltIn, 200, feed("1.1.2"));
  // The 3000 ms wait comes before the feed variable is read, and an up-to-date answer ends the
  // flow after one log line, without reading the language.
  run_update_flow(inputs(), ports);
  EXPECT_EQ(ports.events,
            (std::vector<std::string>{"sleep 3000", "read feed variable", "log update check: up to date"}));
  ASSERT_EQ(ports.net.requests.size(), 1u);
  EXPECT_EQ(ports.net.requests[0].timeout, std::chrono::milliseconds(20000));
}

TEST(UpdateFlow, FeedVariableReplacesTheBuiltInEndpoint) {
  struct Case {
    const char* name;
    std::string value;
    std::string log;  // the only line; empty: a request to the value is made
  };
  // An invalid override is logged and no request is made at all, not even to the built-in
  // endpoint; an empty value fails URL parsing rather than counting as unset.
  const Case cases[] = {
      {"plain http", "http://game.example/latest.json",
       "update check: The configured updater endpoint must use a secure protocol like `https`."},
      {"empty: the parser's error, no fallback", "", "update check: relative URL without a base"},
      {"relative", "/latest.json", "update check: relative URL without a base"},
      {"https", "https://other.example/feed.json", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePorts ports;
    ports.feedVariable = c.value;
    ports.net.answer(kBuiltIn, 200, feed("9.0.0"));
    // The override's 204 counts as up to date even though the built-in feed would offer 9.0.0,
    // which shows that feed is never asked.
    ports.net.answer("https://other.example/feed.json", 204);
    run_update_flow(inputs(), ports);
    if (c.log.empty()) {
      ASSERT_EQ(ports.net.requests.size(), 1u);
      EXPECT_EQ(ports.net.requests[0].url, c.value);
      EXPECT_EQ(ports.logs, std::vector<std::string>{"update check: up to date"});
    } else {
      EXPECT_TRUE(ports.net.requests.empty());
      EXPECT_EQ(ports.logs, std::vector<std::string>{c.log});
    }
    EXPECT_FALSE(ports.asked);
  }
}

TEST(UpdateFlow, CheckErrorsAreLoggedAndNothingIsAsked) {
  FakePorts ports;
  ports.net.answer(kBuiltIn, 404);
  run_update_flow(inputs(), ports);
  EXPECT_EQ(ports.logs,
            std::vector<std::string>{"update check: Could not fetch a valid release JSON from the remote"});
  EXPECT_FALSE(ports.asked);

  FakePorts no_endpoint;
  UpdateTaskInputs in = inputs();
  in.settings.endpoints.clear();
  run_update_flow(in, no_endpoint);
  EXPECT_EQ(no_endpoint.logs,
            std::vector<std::string>{"update check: Updater does not have any endpoints set."});

  FakePorts no_path;
  in = inputs();
  // Without a program path the flow stops before any request and logs the error text unchanged.
  in.programPath = Error{"No such file or directory"};
  run_update_flow(in, no_path);
  EXPECT_EQ(no_path.logs, std::vector<std::string>{"update check: No such file or directory"});
  EXPECT_TRUE(no_path.net.requests.empty());
}

TEST(UpdateFlow, AsksInTheLanguageReadAfterTheCheck) {
  FakePorts ports;
  ports.lang = "th";
  // Notes of only whitespace count as none, and v1.2.0 is shown as 1.2.0.
  ports.net.answer(kBuiltIn, 200, feed("v1.2.0", R"("\n\n  \t")"));
  run_update_flow(inputs(), ports);
  ASSERT_TRUE(ports.asked);
  EXPECT_EQ(ports.asked->kind, DialogKind::Information);
  EXPECT_EQ(ports.asked->title, "อัปเดตแอป Quorvale");
  // The leading "v" is gone; blank notes add no heading.
  EXPECT_EQ(ports.asked->message,
            "แอปเวอร์ชันใหม่ 1.2.0 พร้อมแล้ว (เครื่องนี้ใช้ 1.1.2)\n"
            "ติดตั้งตอนนี้ไหม? แอปจะปิดแล้วเปิดใหม่เอง ตัวละครและข้อมูลเกมอยู่บนเซิร์ฟเวอร์ ไม่หายไป");
  EXPECT_EQ(ports.asked->buttons, std::make_pair(std::string("ติดตั้งเลย"), std::string("ไว้ทีหลัง")));
  // The language is read only after the version line is logged, just before the dialog.
  EXPECT_EQ(ports.events,
            (std::vector<std::string>{"sleep 3000", "read feed variable", "log update check: 1.1.2 -> 1.2.0",
                                      "language", "ask", "log update check: later"}));
}

TEST(UpdateFlow, OnlyTheAcceptLabelAccepts) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    bool installs;
  };
  // Only the accept label of the dialog's own language installs; closing the dialog or any other
  // text counts as later.
  const Case cases[] = {
      {"accept", "Install now", true},
      {"decline", "Later", false},
      {"closed without a button", std::nullopt, false},
      {"the Thai accept label in an English dialog", "ติดตั้งเลย", false},
      {"another label", "OK", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePorts ports;
    ports.net.answer(kBuiltIn, 200, feed("1.2.0", R"("Faster loading.")"));
    ports.answer = c.answer;
    run_update_flow(inputs(), ports);
    ASSERT_TRUE(ports.asked);
    EXPECT_EQ(ports.asked->message,
              "A new version of the app, 1.2.0, is ready (this computer has 1.1.2).\n"
              "Install it now? The app will close and open again. Your characters and game data are on the "
              "server and stay safe.\n\nWhat's new:\nFaster loading.");
    if (c.installs) {
      // After an accepted install the last three events are the install with the feed's URL, its
      // log line and the restart.
      EXPECT_EQ(std::vector<std::string>(ports.events.end() - 3, ports.events.end()),
                (std::vector<std::string>{"install 1.2.0 from " + std::string(kPackage),
                                          "log update check: installed, restarting", "restart"}));
    } else {
      EXPECT_EQ(ports.events.back(), "log update check: later");
    }
  }
}

TEST(UpdateFlow, InstallFailureIsLoggedThenNotifiedWithTheDomain) {
  for (const char* lang : {"en", "th"}) {
    SCOPED_TRACE(lang);
    FakePorts ports;
    ports.lang = lang;
    ports.net.answer(kBuiltIn, 200, feed("1.2.0"));
    // Each language's own accept label is given so the install is reached.
    ports.answer = std::string(lang) == "en" ? "Install now" : "ติดตั้งเลย";
    ports.installResult =
        UpdateError{UpdateErrorKind::DownloadRefused, "`Download request failed with status: 404 Not Found`"};
    run_update_flow(inputs(), ports);
    // The install error is logged first and the warning, with no buttons, is the last event; its
    // message ends with the domain from inputs().
    EXPECT_EQ(ports.logs.back(),
              "update check: install failed: `Download request failed with status: 404 Not Found`");
    EXPECT_EQ(ports.events.back(), "notify");
    ASSERT_TRUE(ports.notified);
    EXPECT_EQ(ports.notified->kind, DialogKind::Warning);
    EXPECT_FALSE(ports.notified->buttons);
    EXPECT_EQ(ports.notified->title, std::string(lang) == "en" ? "Quorvale app update" : "อัปเดตแอป Quorvale");
    EXPECT_THAT(ports.notified->message,
                ::testing::EndsWith(std::string(lang) == "en" ? "from game.example." : "ได้ที่ game.example"));
  }
}

TEST(UpdateFlow, AnExceptionDuringTheInstallIsReportedLikeAnyFailure) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string line;
  };
  // A std::exception gives its what() text, bad_alloc shows as std::bad_alloc, and a thrown int
  // gets the generic text; each then notifies like a returned error.
  const Case cases[] = {
      {"standard exception", [] { throw std::runtime_error("disk on fire"); },
       "update check: install failed: disk on fire"},
      {"out of memory", [] { throw std::bad_alloc(); }, "update check: install failed: std::bad_alloc"},
      {"anything else", [] { throw 42; }, "update check: install failed: unexpected error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePorts ports;
    ports.net.answer(kBuiltIn, 200, feed("1.2.0"));
    ports.answer = "Install now";
    ports.installThrows = c.raise;
    run_update_flow(inputs(), ports);
    EXPECT_EQ(ports.logs.back(), c.line);
    EXPECT_EQ(ports.events.back(), "notify");
    ASSERT_TRUE(ports.notified);
    EXPECT_EQ(ports.notified->kind, DialogKind::Warning);
  }
}

}  // namespace
}  // namespace quorvale::update
