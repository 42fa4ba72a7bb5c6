#include "policy/core/download_gate.hpp"

#include <algorithm>

#include "lib/text.hpp"

namespace quorvale::policy {

bool may_ask_to_save(NavigationJournal& navigations, PlayerActions& actions, std::string_view url) {
  const std::optional<PlayerActions::Id> action = navigations.take_player_action(url);
  return action && actions.spend(*action, Use::SaveDialog);
}

namespace {

// Unicode's format characters (general category Cf, Unicode 15): invisible, yet they reorder or
// join what is shown around them, so a name could read as something it is not ("photo", U+202E,
// "gpj.exe" shows as "photoexe.jpg").
constexpr std::pair<char32_t, char32_t> kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool is_format_character(char32_t c) {
  return std::any_of(std::begin(kFormatCharacters), std::end(kFormatCharacters),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// Characters that break the name onto lines or are no text at all: C0 and C1 controls, the line
// and paragraph separators.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// The longest file name that Linux file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// The first `limit` bytes of `s` or fewer, ending on a character boundary (s is well-formed).
std::string_view cut_utf8(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string offered_file_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  const std::string_view segment = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  // Well-formed UTF-8 out, whatever came in: the save dialog shows the name as text.
  std::string clean;
  for (std::string_view rest = trim(segment); !rest.empty();) {
    auto [c, length] = decode_utf8_char(rest);
    const bool malformed = c == 0xFFFD && length == 1;
    if (malformed || is_control(c)) {
      clean += '_';
    } else if (!is_format_character(c)) {
      clean.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
  // Never a hidden file, also where a format character stood before the dot.
  std::string_view name = clean;
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  name = trim(name);
  if (name.empty()) return "download";
  if (name.size() <= kMaxNameBytes) return std::string(name);
  // Too long for the file system: the end of the stem goes, the extension stays.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot >= kMaxNameBytes) {
    return std::string(cut_utf8(name, kMaxNameBytes));
  }
  const std::string_view extension = name.substr(dot);
  return std::string(cut_utf8(name.substr(0, dot), kMaxNameBytes - extension.size())) +
         std::string(extension);
}

}  // namespace quorvale::policy
