#pragma once
// A program that dies leaves a line in its log: what ended it (a fatal signal, or a fatal GLib
// error) and how far start-up had come, so that a player's report names it.
//
// A signal's line is written from the signal handler, which may only do what is safe there: the
// line is put together in a buffer on the stack by the functions below, which allocate nothing
// and take no lock, and written with write(2) to a descriptor the log keeps open for it. Then the
// signal is raised again with the action it had before, so the program ends as it would have.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvale {

// The points of start-up, in order; the furthest one reached is kept for the line.
enum class StartStage {
  started,          // the process runs: configuration, log, the sandbox's trial
  gtk_ready,        // the display is open
  single_instance,  // the session bus has answered: this is the first instance
  web_context,      // the web context exists, the sandbox decided
  first_page,       // the launcher has been asked for
  window_shown,     //
  set_up,           // the main loop runs; WebKit starts its processes for the launcher
  running,          // a page has loaded: start-up is over
};

std::string_view start_stage_name(StartStage stage);
// Moves the marker on to `stage`, never back: later pages and web processes are not start-up.
void set_start_stage(StartStage stage) noexcept;
StartStage current_start_stage() noexcept;

// The signals that end the program with a line, and their names ("SIGSEGV"); empty for others.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
std::string_view fatal_signal_name(int signo) noexcept;

// The whole line for a fatal signal, line feed included, cut to `out`'s size (the line feed
// kept). Safe in a signal handler.
std::size_t format_signal_end_line(std::span<char> out, std::int64_t epoch_seconds, long pid, int signo,
                                   StartStage stage) noexcept;

// The text of the line for a fatal GLib error (the log adds its stamp).
std::string glib_end_line(std::string_view message, StartStage stage);

// Signal handlers for kFatalSignals that write the line to the process's log. Once, early.
void install_fatal_signal_lines();

// Claims the one end line of this process: true for the first caller only, so that a GLib error
// that has written its line does not get a second from the signal that follows it.
bool claim_end_line() noexcept;

}  // namespace quorvale
