/*
 * Parses an RFC 3339 date-time strictly into a DateTime and keeps the original text alongside the
 * fields. A small cursor walks the string, consuming fixed-width digit runs and single separator
 * characters, and each stage returns its own error message. The date is checked against the
 * calendar, leap years included, before the time is read. Fractional seconds are stored as
 * nanoseconds and the zone as signed minutes from UTC.
 */
#include "update/core/feed/date.hpp"

namespace quorvale::update {
namespace {

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  // Reads exactly n digits; for example, "2024" gives 2024. On failure the position stays
  // unchanged, though `out` may already be partly written.
  bool digits(int n, int& out) {
    // Checking the remaining length first means digit reads never go past the end.
    if (s_.size() - pos_ < static_cast<std::size_t>(n)) return false;
    out = 0;
    for (int i = 0; i < n; ++i) {
      char c = s_[pos_ + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    pos_ += n;
    return true;
  }
  bool take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool take_any(std::string_view set, char& got) {
    if (pos_ < s_.size() && set.find(s_[pos_]) != std::string_view::npos) {
      got = s_[pos_++];
      return true;
    }
    return false;
  }
  bool at_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  bool done() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The caller checks that month is 1–12 before calling, so the table index stays in range.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  DateTime d;
  d.text.assign(text);
  Cursor c(text);
  char sep = 0;
  if (!c.digits(4, d.year) || !c.take('-') || !c.digits(2, d.month) || !c.take('-') || !c.digits(2, d.day)) {
    return Error{"invalid date: expected YYYY-MM-DD"};
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month)) {
    return Error{"the date is out of range"};
  }
  if (!c.take_any("Tt ", sep)) return Error{"a time is required after the date"};
  if (!c.digits(2, d.hour) || !c.take(':') || !c.digits(2, d.minute) || !c.take(':') ||
      !c.digits(2, d.second)) {
    return Error{"invalid time: expected hh:mm:ss"};
  }
  // A leap second can only be the last second of a minute.
  if (d.hour > 23 || d.minute > 59 || d.second > 60 || (d.second == 60 && d.minute != 59)) {
    return Error{"the time is out of range"};
  }
  if (c.take('.')) {
    if (!c.at_digit()) return Error{"expected digits after the decimal point"};
    int digit = 0, count = 0;
    // The first digit counts tenths of a second, so ".5" gives 500000000 and ".123" gives
    // 123000000. Digits past the ninth are consumed but ignored.
    long scale = 100000000;
    while (c.at_digit()) {
      c.digits(1, digit);
      if (count++ < 9) {
        d.nanosecond += digit * scale;
        scale /= 10;
      }
    }
  }
  char zone = 0;
  if (c.take_any("Zz", zone)) {
    d.offsetMinutes = 0;
  } else if (c.take_any("+-", zone)) {
    int oh = 0, om = 0;
    if (!c.digits(2, oh) || !c.take(':') || !c.digits(2, om))
      return Error{"invalid UTC offset: expected +hh:mm"};
    if (oh > 23 || om > 59) return Error{"the UTC offset is out of range"};
    // For example, "-05:30" gives -330.
    d.offsetMinutes = (zone == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return Error{"a UTC offset (\"Z\" or +hh:mm) is required"};
  }
  // Any trailing text, such as a second zone, fails the whole parse.
  if (!c.done()) return Error{"unexpected text after the date-time"};
  return d;
}

}  // namespace quorvale::update
