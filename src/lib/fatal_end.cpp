#include "lib/fatal_end.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "lib/log_file.hpp"
#include "lib/text.hpp"

namespace quorvale {
namespace {

constexpr std::string_view kStageNames[] = {
    "started",      "display open", "first instance", "web context made", "launcher requested",
    "window shown", "set up",       "running",
};
static_assert(std::size(kStageNames) == static_cast<std::size_t>(StartStage::running) + 1);

std::atomic<int> stage{0};
std::atomic<bool> end_line_claimed{false};

struct SignalName {
  int signo;
  std::string_view name;
};
constexpr SignalName kSignalNames[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
                                       {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}};
static_assert(std::size(kSignalNames) == std::size(kFatalSignals));

// Each signal's action before ours, to end with; written before the handlers are installed.
struct sigaction previous[NSIG];

// A signal stack of its own, so that a stack overflow on the main thread still gets its line.
alignas(16) char alternate_stack[64 * 1024];

void on_fatal_signal(int signo) {
  const int saved_errno = errno;
  if (claim_end_line()) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char line[512];
    const std::size_t n = format_signal_end_line(line, now.tv_sec, ::getpid(), signo, current_start_stage());
    log_raw_line(line, n);
  }
  // Raised again with the action it had, it stays pending while this handler runs and ends the
  // program as soon as the handler returns, with the status it would have had.
  struct sigaction before = previous[signo];
  if (before.sa_handler == SIG_IGN) before.sa_handler = SIG_DFL;
  ::sigaction(signo, &before, nullptr);
  ::raise(signo);
  errno = saved_errno;
}

}  // namespace

std::string_view start_stage_name(StartStage s) { return kStageNames[static_cast<std::size_t>(s)]; }

void set_start_stage(StartStage s) noexcept {
  const int next = static_cast<int>(s);
  int now = stage.load();
  while (now < next && !stage.compare_exchange_weak(now, next)) {
  }
}

StartStage current_start_stage() noexcept { return static_cast<StartStage>(stage.load()); }

std::string_view fatal_signal_name(int signo) noexcept {
  for (const SignalName& s : kSignalNames)
    if (s.signo == signo) return s.name;
  return {};
}

std::size_t format_signal_end_line(std::span<char> out, std::int64_t epoch_seconds, long pid, int signo,
                                   StartStage s) noexcept {
  if (out.empty()) return 0;
  const std::span<char> body = out.first(out.size() - 1);  // the line feed always fits
  std::size_t n = format_log_stamp(body, epoch_seconds, pid);
  auto put = [&](std::string_view text) {
    for (char c : text)
      if (n < body.size()) body[n++] = c;
  };
  put("ended by signal ");
  const std::string_view name = fatal_signal_name(signo);
  if (!name.empty()) {
    put(name);
  } else {
    char digits[12];
    std::size_t d = 0;
    for (unsigned v = static_cast<unsigned>(signo); d == 0 || v; v /= 10)
      digits[d++] = static_cast<char>('0' + v % 10);
    while (d) put(std::string_view(&digits[--d], 1));
  }
  put("; start-up stage: ");
  put(start_stage_name(s));
  out[n++] = '\n';
  return n;
}

std::string glib_end_line(std::string_view message, StartStage s) {
  return "ended by a fatal GLib error: " + first_line_for_log(message, 300) +
         "; start-up stage: " + std::string(start_stage_name(s));
}

bool claim_end_line() noexcept { return !end_line_claimed.exchange(true); }

void install_fatal_signal_lines() {
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  const bool own_stack = ::sigaltstack(&stack, nullptr) == 0;
  struct sigaction action {};
  action.sa_handler = &on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = own_stack ? SA_ONSTACK : 0;
  for (int signo : kFatalSignals) ::sigaction(signo, &action, &previous[signo]);
}

}  // namespace quorvale
