/*
 * Table-driven tests for two time-based gates, each on a fresh fake clock. For `gate_allows`, a
 * URL is refused only when it is byte-for-byte equal to the last URL let through, and less than
 * 800 ms have passed since that allowance. Refusals neither move the start nor replace the
 * remembered URL. For `limit_allows`, one call passes per 5000 ms, counted from the last one
 * allowed. In both, a clock reading earlier than the recorded time lets the call through and
 * records the earlier time.
 */
#include "policy/core/open_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_clock.hpp"

namespace quorvale::policy {
namespace {

using testing::FakeClock;

// Two URLs that differ only in their last byte, so any case mixing them tests that only one URL is
// remembered.
constexpr const char* kA = "https://example.com/a";
constexpr const char* kB = "https://example.com/b";

// One call to the gate: the fake time to set first and the result expected.
struct Request {
  long at_ms;
  const char* url;
  bool allowed;
};

struct Sequence {
  const char* name;
  std::vector<Request> requests;
};

// Each sequence runs on a fresh gate; times are milliseconds on the fake monotonic clock.
const std::vector<Sequence> kSequences = {
    {"repeat 100 ms later is refused", {{0, kA, true}, {100, kA, false}}},
    {"just under the window is refused", {{0, kA, true}, {799, kA, false}}},
    {"exactly 800 ms later passes", {{0, kA, true}, {800, kA, true}}},
    {"800 ms counts from the first opening, not the refused repeat",
     {{0, kA, true}, {100, kA, false}, {800, kA, true}, {900, kA, false}}},
    {"every 500 ms passes at 0, 1000, 2000",
     {{0, kA, true},
      {500, kA, false},
      {1000, kA, true},
      {1500, kA, false},
      {2000, kA, true},
      {2500, kA, false}}},
    {"A B A all pass; only one URL is remembered", {{0, kA, true}, {10, kB, true}, {20, kA, true}}},
    {"B replaced A, so B repeats are refused", {{0, kA, true}, {10, kB, true}, {20, kB, false}}},
    {"query differs", {{0, "https://example.com/p?x=1", true}, {10, "https://example.com/p?x=2", true}}},
    {"fragment differs", {{0, "https://example.com/p#one", true}, {10, "https://example.com/p#two", true}}},
    {"compared byte for byte", {{0, "https://example.com/p", true}, {10, "https://example.com/P", true}}},
    {"a clock that goes back lets the URL through and records the new time",
     {{1000, kA, true}, {500, kA, true}, {900, kA, false}, {1300, kA, true}}},
    {"the empty text is a URL like any other", {{0, "", true}, {10, "", false}}},
};

// Each sequence builds its own clock and gate, so no remembered URL or time leaks from one
// sequence into the next.
TEST(GateAllows, Sequences) {
  for (const Sequence& seq : kSequences) {
    SCOPED_TRACE(seq.name);
    FakeClock clock;
    ExternalOpenGate gate(clock.clock());
    for (const Request& r : seq.requests) {
      SCOPED_TRACE(std::to_string(r.at_ms) + " ms " + r.url);
      // The clock is set before the call because the gate reads the time during `gate_allows`.
      clock.set_ms(r.at_ms);
      EXPECT_EQ(gate_allows(gate, r.url), r.allowed);
    }
  }
}

// On the real monotonic clock, check only what does not depend on how much time passes.
TEST(GateAllows, DefaultClockLetsDifferentUrlsThrough) {
  // Two different URLs pass however much real time elapses, so this test cannot be flaky on a slow
  // machine.
  ExternalOpenGate gate;
  EXPECT_TRUE(gate_allows(gate, kA));
  EXPECT_TRUE(gate_allows(gate, kB));
}

struct Attempt {
  long at_ms;
  bool allowed;
};

// Trace of "refusals do not move the start": 0 passes; 4000 is refused; 5000 passes, being 5000
// after 0. Then 9000 is refused, being only 4000 after 5000, and 10000 passes.
TEST(LimitAllows, OnePerFiveSecondsCountedFromTheLastOneLetThrough) {
  struct Case {
    const char* name;
    std::vector<Attempt> attempts;
  };
  const std::vector<Case> kCases = {
      {"the first passes, the next within 5 s does not",
       {{0, true}, {10, false}, {4999, false}, {5000, true}}},
      {"refusals do not move the start",
       {{0, true}, {4000, false}, {5000, true}, {9000, false}, {9999, false}, {10000, true}}},
      {"a clock that goes back lets one through and records the new time",
       {{10000, true}, {2000, true}, {6999, false}, {7000, true}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    UnpromptedOpenLimit limit(clock.clock());
    for (const Attempt& a : c.attempts) {
      SCOPED_TRACE(std::to_string(a.at_ms) + " ms");
      clock.set_ms(a.at_ms);
      EXPECT_EQ(limit_allows(limit), a.allowed);
    }
  }
}

}  // namespace
}  // namespace quorvale::policy
