#pragma once
// The interface language: the shell writes only "th" and "en", and every reader takes exactly
// "en" as English and anything else (the empty value of a first start included) as Thai.

#include <optional>
#include <string_view>

namespace quorvale {

enum class Language { Thai, English };

constexpr Language interface_language(std::string_view lang) {
  return lang == "en" ? Language::English : Language::Thai;
}

// The code the shell stores and hands to pages.
constexpr std::string_view language_code(Language lang) { return lang == Language::English ? "en" : "th"; }

// A code the shell writes, exactly; what a page asks for is taken only when it is one.
constexpr std::optional<Language> known_language(std::string_view code) {
  if (code == language_code(Language::English)) return Language::English;
  if (code == language_code(Language::Thai)) return Language::Thai;
  return std::nullopt;
}

// The text of a pair for `lang`.
template <class T>
constexpr const T& in_language(std::string_view lang, const T& thai, const T& english) {
  return interface_language(lang) == Language::English ? english : thai;
}

}  // namespace quorvale
