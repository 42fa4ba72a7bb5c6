/*
 * Tests the probe's environment readers. Both flags are on only for the exact value "1". The delay
 * accepts one optional plus sign followed by decimal digits up to 2^64 - 1; anything else falls
 * back to 12000 ms. The report line is written without escaping and starts and ends with a
 * newline.
 */
#include "page/probe_env.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

TEST(ProbeEnv, FlagsAreOnOnlyForExactlyOne) {
  EXPECT_TRUE(probe_enabled("1"));
  EXPECT_TRUE(probe_quit("1"));
  for (std::optional<std::string> v :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"true"},
        std::optional<std::string>{"01"}, std::optional<std::string>{"1 "}, std::optional<std::string>{" 1"},
        std::optional<std::string>{"yes"}}) {
    SCOPED_TRACE(v.value_or("<unset>"));
    EXPECT_FALSE(probe_enabled(v));
    EXPECT_FALSE(probe_quit(v));
  }
}

TEST(ProbeEnv, DelayParsing) {
  struct Case {
    std::optional<std::string> value;
    std::uint64_t ms;
  };
  // Leading zeros are allowed, as "007" gives 7, while 2^64 overflows to the fallback rather than
  // to a wrapped value.
  const Case cases[] = {
      {std::nullopt, 12000},
      {"", 12000},
      {"+", 12000},
      {"-", 12000},
      {"-5", 12000},
      {"++5", 12000},
      {"+-5", 12000},
      {"abc", 12000},
      {"5s", 12000},
      {" 5", 12000},
      {"5 ", 12000},
      {"0x10", 12000},
      {"1e3", 12000},
      {"18446744073709551616", 12000},     // 2^64
      {"99999999999999999999999", 12000},  // far beyond
      {"0", 0},
      {"+0", 0},
      {"250", 250},
      {"+250", 250},
      {"+500", 500},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"+18446744073709551615", 18446744073709551615ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    EXPECT_EQ(probe_delay_ms(c.value), c.ms);
  }
}

TEST(ProbeEnv, ReportIsWrittenVerbatim) {
  EXPECT_EQ(format_probe_report("https://game.localhost/play", "Quorvale", true,
                                "Mozilla/5.0 QuorvaleDesktop/1.1.2"),
            "\nprobe url=https://game.localhost/play title=Quorvale desktopUa=true ua=Mozilla/5.0 "
            "QuorvaleDesktop/1.1.2\n");
  // Spaces, the report's own markers and line breaks pass unchanged.
  EXPECT_EQ(format_probe_report("u", "a title ua=x", false, ""),
            "\nprobe url=u title=a title ua=x desktopUa=false ua=\n");
  // A newline inside a value is written as is, so one report can span several lines.
  EXPECT_EQ(format_probe_report("", "", false, "line\nbreak"),
            "\nprobe url= title= desktopUa=false ua=line\nbreak\n");
}

}  // namespace
}  // namespace quorvale
