#include "lib/fatal_end.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "lib/log_file.hpp"
#include "temp_dir.hpp"

namespace quorvale {
namespace {

using test_support::read_text;
using test_support::TempDir;

// The stamp is made without gmtime_r (not safe in a signal handler); it must say what gmtime_r
// says, over the calendar's edges: leap days, century years, the year 2038 and far beyond.
TEST(LogStamp, SaysWhatGmtimeSays) {
  auto expected = [](std::int64_t t, long pid) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ::gmtime_r(&tt, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ [%ld] ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, pid);
    return std::string(text);
  };
  auto stamp = [](std::int64_t t, long pid) {
    char out[kLogStampBytes];
    return std::string(out, format_log_stamp(out, t, pid));
  };
  for (std::int64_t t : {0LL, 951782399LL, 951782400LL, 4107542399LL, 2147483647LL, 2147483648LL,
                         1796601600LL, 253402300799LL})
    EXPECT_EQ(stamp(t, 4194304), expected(t, 4194304)) << t;
  // Every day for 500 years, at a time of day that moves.
  for (std::int64_t t = 0; t < 500LL * 366 * 86400; t += 86400 + 3607) {
    ASSERT_EQ(stamp(t, 1), expected(t, 1)) << t;
  }
  EXPECT_EQ(stamp(1796601600, 1234), "2026-12-07T00:00:00Z [1234] ");
}

TEST(EndLine, NamesTheSignalAndTheStageInOneLineThatAlwaysEnds) {
  constexpr std::int64_t t = 1796601600;
  auto line = [](std::span<char> out, int signo, StartStage s) {
    return std::string(out.data(), format_signal_end_line(out, t, 77, signo, s));
  };
  char big[512];
  EXPECT_EQ(line(big, SIGSEGV, StartStage::first_page),
            "2026-12-07T00:00:00Z [77] ended by signal SIGSEGV; start-up stage: launcher requested\n");
  EXPECT_EQ(line(big, SIGTRAP, StartStage::started),
            "2026-12-07T00:00:00Z [77] ended by signal SIGTRAP; start-up stage: started\n");
  EXPECT_EQ(line(big, 42, StartStage::running),
            "2026-12-07T00:00:00Z [77] ended by signal 42; start-up stage: running\n");
  // Cut short, it keeps its line feed and stays within the buffer.
  char small[30];
  EXPECT_EQ(line(small, SIGBUS, StartStage::running), "2026-12-07T00:00:00Z [77] end\n");
  EXPECT_EQ(format_signal_end_line(std::span<char>(), t, 77, SIGBUS, StartStage::running), 0u);

  EXPECT_EQ(glib_end_line("readPIDFromPeer: short read\n  details\x1b", StartStage::window_shown),
            "ended by a fatal GLib error: readPIDFromPeer: short read; start-up stage: window shown");
}

// A web process started for a later page is no step back in start-up.
TEST(EndLine, TheStageOnlyMovesOn) {
  set_start_stage(StartStage::gtk_ready);
  set_start_stage(StartStage::started);
  EXPECT_EQ(current_start_stage(), StartStage::gtk_ready);
}

// The real thing in a child process: the handler writes the line to the log, and the program
// ends by the same signal as without it, also where returning from the handler would go on
// running (a breakpoint instruction, as GLib's fatal errors use) or fault again (a bad access).
TEST(EndLine, AFatalSignalWritesOneLineAndEndsTheProcessAsBefore) {
  struct Case {
    const char* name;
    int signo;
    void (*end)();
    bool line_claimed_before;
  } cases[] = {
    {"bad memory access", SIGSEGV,
     [] {
       void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       *static_cast<volatile int*>(page) = 1;
     },
     false},
#if defined(__x86_64__) || defined(__i386__)
    {"breakpoint instruction", SIGTRAP, [] { __asm__ volatile("int $3"); }, false},
    {"trap instruction", SIGILL, [] { __builtin_trap(); }, false},
#endif
    {"abort", SIGABRT, [] { std::abort(); }, false},
    {"raised", SIGFPE, [] { ::raise(SIGFPE); }, false},
    {"bus error", SIGBUS, [] { ::raise(SIGBUS); }, false},
    // A fatal GLib error has written its own line before the signal that follows it.
    {"line already written", SIGTRAP, [] { ::raise(SIGTRAP); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string log = dir / "quorvale.log";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The process's own earlier actions are the ones to end with; a sanitizer's would report
      // instead, so the test starts from the defaults.
      for (int signo : kFatalSignals) std::signal(signo, SIG_DFL);
      open_process_log(log);
      log_note("before");
      install_fatal_signal_lines();
      set_start_stage(StartStage::first_page);
      if (c.line_claimed_before) claim_end_line();
      c.end();
      ::_exit(99);  // the handler let the program go on
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    const std::string text = read_text(log);
    const std::string expected_end = c.line_claimed_before
                                         ? std::string()
                                         : "ended by signal " + std::string(fatal_signal_name(c.signo)) +
                                               "; start-up stage: launcher requested\n";
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex("[0-9TZ:-]+ \\[[0-9]+\\] before\n(" +
                   (expected_end.empty() ? std::string() : "[0-9TZ:-]+ \\[[0-9]+\\] " + expected_end) + ")")))
        << text;
  }
}

}  // namespace
}  // namespace quorvale
