#pragma once
// RFC 3339 date-times ("2024-05-01T12:00:00Z", "2024-05-01t12:00:00.5+07:00").

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace quorvale::update {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  long nanosecond = 0;
  int offsetMinutes = 0;  // east of UTC
  std::string text;       // as written
};

Result<DateTime> parse_rfc3339(std::string_view text);

}  // namespace quorvale::update
