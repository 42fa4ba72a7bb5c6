#pragma once
// Small text helpers that every layer may use, each written once.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quorvale {

// The ASCII white space of C's isspace in the "C" locale.
inline constexpr std::string_view kAsciiSpace = " \t\n\r\f\v";

// ASCII case only, whatever the locale: URL schemes and hosts, HTTP header names. Bytes
// outside A-Z are kept as they are.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view s);
bool ascii_iequal(std::string_view a, std::string_view b);

// `s` without the characters of `chars` at either end.
std::string_view trim(std::string_view s, std::string_view chars = kAsciiSpace);

// Replaces every occurrence of `from` (not empty) in `s`, left to right; replacements are not
// searched again.
void replace_all(std::string& s, std::string_view from, std::string_view to);

// Well-formed UTF-8 (RFC 3629: no overlong forms, surrogates or values above U+10FFFF). NUL
// bytes are well-formed characters here, as in the standard.
bool valid_utf8(std::string_view s);

// The scalar value at the front of `s` (not empty) and its length in bytes. A byte that does not
// begin a well-formed sequence is taken alone, as U+FFFD.
std::pair<char32_t, std::size_t> decode_utf8_char(std::string_view s);

// The first non-blank line of another program's message, fit for one line of our log: at most
// `max_bytes`, control characters as spaces.
std::string first_line_for_log(std::string_view text, std::size_t max_bytes = 200);

// Appends `s` to `out` with each byte for which `encode` is true written as %XX (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view s, bool (*encode)(unsigned char));

}  // namespace quorvale
