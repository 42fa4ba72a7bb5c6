#pragma once
// A log a player can send: the lines of the last runs (start-up, update check, failures, crash
// recoveries) kept in the XDG state directory, besides standard error. The file is rotated so it
// never grows past a bound: at the limit it becomes "<name>.1" and a new file starts.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

inline constexpr std::size_t kLogFileLimit = 1024 * 1024;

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

 private:
  std::mutex mutex_;  // one writer at a time, so a rotation never splits a line
  std::filesystem::path path_;
  std::size_t limit_;
};

// The process's log. Until open_process_log runs, lines go to standard error only.
void open_process_log(const std::filesystem::path& path);
// Standard error and the log file: the lines the program has always printed.
void log_error_line(std::string_view line);
// The log file only: notes that standard error does not carry (start-up, crash recoveries).
void log_note(std::string_view line);

}  // namespace quorvale
