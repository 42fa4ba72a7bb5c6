#include "lib/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "lib/env.hpp"
#include "lib/file_descriptor.hpp"

namespace quorvale {

std::optional<std::filesystem::path> resolve_log_path(const char* xdg_state_home, const char* home,
                                                      std::string_view identifier) {
  auto base = xdg_base_dir(xdg_state_home, home, ".local/state");
  if (!base) return std::nullopt;
  return *base / std::string(identifier) / "quorvale.log";
}

namespace {

// Opens for appending without following a link planted in the player's state folder.
int open_for_append(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                0600);
}

}  // namespace

void RotatingLog::append(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::lock_guard lock(mutex_);
  int fd = open_for_append(path_);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  if (static_cast<std::size_t>(st.st_size) + text.size() > limit_ && st.st_size > 0) {
    ::close(fd);
    std::filesystem::path old = path_;
    old += ".1";
    if (::rename(path_.c_str(), old.c_str()) != 0) return;
    fd = open_for_append(path_);
    if (fd < 0) return;
  }
  (void)write_all(fd, text.data(), text.size());  // a log line that cannot be written is dropped
  ::close(fd);
}

namespace {

// Never destroyed: a detached thread may still log while static objects are torn down.
std::unique_ptr<RotatingLog>& process_log() {
  static auto* log = new std::unique_ptr<RotatingLog>;
  return *log;
}
std::once_flag& process_log_once() {
  static auto* once = new std::once_flag;
  return *once;
}

std::string stamped(std::string_view line) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02dZ [%ld] ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long>(::getpid()));
  return stamp + std::string(line);
}

}  // namespace

void open_process_log(const std::filesystem::path& path) {
  std::call_once(process_log_once(), [&] {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    process_log() = std::make_unique<RotatingLog>(path, kLogFileLimit);
  });
}

void log_note(std::string_view line) {
  try {
    if (auto& log = process_log()) log->append(stamped(line));
  } catch (...) {
  }
}

void log_error_line(std::string_view line) {
  // One write per line: unbuffered stderr would otherwise let another writer between the text
  // and its line feed.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  log_note(line);
}

}  // namespace quorvale
