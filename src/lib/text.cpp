/*
 * Byte-level text helpers: ASCII case folding and comparison, trimming, in-place replacement,
 * log-line cleanup, UTF-8 checking and decoding through GLib, and percent-encoding;
 * first_line_for_log builds on trim.
 */
#include "lib/text.hpp"

#include <glib.h>

namespace quorvale {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s, std::string_view chars) {
  const auto b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  // For "  ab " the first kept byte is at 2 and the last at 3, giving substr(2, 2).
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

std::string first_line_for_log(std::string_view text, std::size_t max_bytes) {
  text = trim(text);
  // With no newline, find gives npos and substr keeps the whole rest; a "\r\n" ending leaves "\r",
  // which becomes a space below.
  text = text.substr(0, text.find('\n'));
  std::string out;
  for (char c : text.substr(0, max_bytes)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // Searching resumes after the inserted text, so from "a" to "aa" ends instead of growing
  // forever.
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

bool valid_utf8(std::string_view s) {
  // GLib stops at a NUL byte within the length it is given, so each run between NULs is checked
  // on its own.
  while (true) {
    const auto nul = s.find('\0');
    const std::string_view run = s.substr(0, nul);
    if (!g_utf8_validate_len(run.data(), run.size(), nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    // A trailing NUL leaves an empty run, which validates, so "a\0" counts as well-formed.
    s.remove_prefix(nul + 1);
  }
}

std::pair<char32_t, std::size_t> decode_utf8_char(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s.front());
  if (b0 < 0x80) return {b0, 1};
  const gunichar c = g_utf8_get_char_validated(s.data(), static_cast<gssize>(s.size()));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return {U'\uFFFD', 1};
  // On success the length comes from the lead byte's table entry; invalid or truncated input gives
  // U+FFFD and one byte, so a caller's loop still advances.
  return {static_cast<char32_t>(c), static_cast<std::size_t>(g_utf8_skip[b0])};
}

void append_percent_encoded(std::string& out, std::string_view s, bool (*encode)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (encode(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

}  // namespace quorvale
