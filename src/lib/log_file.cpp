#include "lib/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

// Appends to a fixed buffer, dropping what does not fit.
struct Appender {
  std::span<char> out;
  std::size_t n = 0;
  void text(std::string_view s) {
    for (char c : s)
      if (n < out.size()) out[n++] = c;
  }
  void number(std::int64_t v, int width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) text("0");
    text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
};

}  // namespace

std::size_t format_log_stamp(std::span<char> out, std::int64_t epoch_seconds, long pid) noexcept {
  // The civil date from the day number (days from 1970-01-01), in 400-year eras of 146097 days
  // starting on 1 March, so that the leap day falls at an era-year's end. gmtime_r is not safe
  // in a signal handler (it may take the time zone lock).
  const std::int64_t days = epoch_seconds >= 0 ? epoch_seconds / 86400 : (epoch_seconds - 86399) / 86400;
  const std::int64_t secs = epoch_seconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;                                       // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11], March first
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  Appender a{out.first(std::min(out.size(), kLogStampBytes))};
  a.number(year, 4);
  a.text("-");
  a.number(month, 2);
  a.text("-");
  a.number(day, 2);
  a.text("T");
  a.number(secs / 3600, 2);
  a.text(":");
  a.number(secs / 60 % 60, 2);
  a.text(":");
  a.number(secs % 60, 2);
  a.text("Z [");
  a.number(pid, 0);
  a.text("] ");
  return a.n;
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
  Fd file(open_for_append(path_));
  if (file.get() < 0) return;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (static_cast<std::size_t>(st.st_size) + text.size() > limit_ && st.st_size > 0) {
    file.reset();
    std::filesystem::path old = path_;
    old += ".1";
    if (::rename(path_.c_str(), old.c_str()) != 0) return;
    file = Fd(open_for_append(path_));
    if (file.get() < 0) return;
    if (const int raw = raw_fd_.load(); raw >= 0) (void)::dup3(file.get(), raw, O_CLOEXEC);
  }
  // A log line that cannot be written is dropped.
  (void)write_all(file.get(), text.data(), text.size());
}

void RotatingLog::keep_raw_descriptor() {
  std::lock_guard lock(mutex_);
  if (raw_fd_.load() >= 0) return;
  raw_fd_.store(open_for_append(path_));
}

void RotatingLog::write_raw(const char* data, std::size_t size) const noexcept {
  if (const int fd = raw_fd_.load(); fd >= 0) (void)!::write(fd, data, size);
}

namespace {

// The process's log for log_raw_line; set once, never destroyed.
std::atomic<const RotatingLog*> raw_log{nullptr};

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
  char stamp[kLogStampBytes];
  const std::size_t n = format_log_stamp(
      stamp, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(), ::getpid());
  return std::string(stamp, n) + std::string(line);
}

}  // namespace

void open_process_log(const std::filesystem::path& path) {
  std::call_once(process_log_once(), [&] {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    process_log() = std::make_unique<RotatingLog>(path, kLogFileLimit);
    process_log()->keep_raw_descriptor();
    raw_log.store(process_log().get());
  });
}

void log_raw_line(const char* text, std::size_t size) noexcept {
  if (const RotatingLog* log = raw_log.load()) log->write_raw(text, size);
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
