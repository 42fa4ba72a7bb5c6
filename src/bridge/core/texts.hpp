#pragma once
// Every text of the page bridge and the menu that pages or players see, in one place.

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvale::bridge {

// Argument errors: argument name, command name, reason.
inline constexpr std::string_view kInvalidArgs = "invalid args `{}` for command `{}`: {}";
// Reason for a missing member: command name, argument name.
inline constexpr std::string_view kMissingKey = "command {} missing required key {}";
// Refusal by the access rules: command name.
inline constexpr std::string_view kNotAllowed = "Command {} not allowed by ACL";

// Fills the "{}" holes of a text in order; holes beyond the values stay empty.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      if (next != values.end()) out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace quorvale::bridge
