#pragma once
// A log a player can send: the lines of the last runs (start-up, update check, failures, crash
// recoveries) kept in the XDG state directory, besides standard error. The file is rotated so it
// never grows past a bound: at the limit it becomes "<name>.1" and a new file starts.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvale {

inline constexpr std::size_t kLogFileLimit = 1024 * 1024;

// The start of every line: "2026-12-13T10:00:00Z [1234] ", the time in UTC from the seconds
// since the epoch, then the process id. Returns the bytes written, at most kLogStampBytes (and
// `out`'s size). Allocates nothing and takes no lock, so a signal handler may use it.
inline constexpr std::size_t kLogStampBytes = 48;
std::size_t format_log_stamp(std::span<char> out, std::int64_t epoch_seconds, long pid) noexcept;

// $XDG_STATE_HOME when absolute, else $HOME/.local/state; then the identifier and "quorvale.log".
// Empty when no home directory is known.
std::optional<std::filesystem::path> resolve_log_path(const char* xdg_state_home, const char* home,
                                                      std::string_view identifier);

class RotatingLog {
 public:
  RotatingLog(std::filesystem::path path, std::size_t limit) : path_(std::move(path)), limit_(limit) {}
  // Appends one line (a line feed is added). Fails silently: the log must never stop the program.
  void append(std::string_view line);
  const std::filesystem::path& path() const { return path_; }

  // Keeps a descriptor of the file open from now on, for write_raw; a rotation moves it to the
  // new file.
  void keep_raw_descriptor();
  // Writes `size` bytes (a whole line) to the file with one write(2), where nothing else is safe:
  // no lock, no allocation, no rotation. For a signal handler.
  void write_raw(const char* data, std::size_t size) const noexcept;

 private:
  std::mutex mutex_;  // one writer at a time, so a rotation never splits a line
  std::filesystem::path path_;
  std::size_t limit_;
  // A bare descriptor rather than an Fd: a signal handler reads it, so it is an atomic, open for
  // the rest of the process and replaced in place (dup3), so that a reader never sees it closed.
  std::atomic<int> raw_fd_{-1};
};

// The process's log. Until open_process_log runs, lines go to standard error only.
void open_process_log(const std::filesystem::path& path);
// Standard error and the log file: the lines the program has always printed.
void log_error_line(std::string_view line);
// The log file only: notes that standard error does not carry (start-up, crash recoveries).
void log_note(std::string_view line);
// The process's log file through RotatingLog::write_raw: `text` is a whole line, stamp and line
// feed included. Safe in a signal handler; nothing before open_process_log.
void log_raw_line(const char* text, std::size_t size) noexcept;

}  // namespace quorvale
