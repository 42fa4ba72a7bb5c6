#pragma once
// The interface language: the shell writes only "th" and "en", and every reader takes exactly
// "en" as English and anything else (the empty value of a first start included) as Thai.

#include <string_view>

namespace quorvale {

enum class Language { Thai, English };

constexpr Language interface_language(std::string_view lang) {
  return lang == "en" ? Language::English : Language::Thai;
}

// The text of a pair for `lang`.
template <class T>
constexpr const T& in_language(std::string_view lang, const T& thai, const T& english) {
  return interface_language(lang) == Language::English ? english : thai;
}

}  // namespace quorvale
