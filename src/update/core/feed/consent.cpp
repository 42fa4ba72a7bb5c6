/*
 * Produces the update dialogs' texts from the Thai or English tables chosen by the interface
 * language. It derives the site domain that ends the failure text and trims release notes by
 * Unicode scalar values. It then assembles the consent question from these pieces, with the
 * versions substituted and the notes appended under their heading.
 */
#include "update/core/feed/consent.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "lib/language.hpp"
#include "lib/text.hpp"
#include "update/core/feed/url.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

const text::DialogTexts& texts_for(std::string_view language) {
  return in_language(language, text::kThai, text::kEnglish);
}

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  // Exactly the White_Space set; zero-width characters such as U+200B fall outside 0x2000–0x200A
  // and are kept.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string update_text(UpdateTextKey key, std::string_view language, std::string_view domain) {
  const text::DialogTexts& t = texts_for(language);
  switch (key) {
    case UpdateTextKey::Title:
      return std::string(t.title);
    case UpdateTextKey::Ask:
      return std::string(t.askLine1) + "\n" + std::string(t.askLine2);
    case UpdateTextKey::Notes:
      return std::string(t.notes);
    case UpdateTextKey::Yes:
      return std::string(t.yes);
    case UpdateTextKey::No:
      return std::string(t.no);
    case UpdateTextKey::Fail:
      return std::string(t.failBeforeDomain) + std::string(domain) + std::string(t.failAfterDomain);
  }
  // Reached only with a value outside the enum's six keys.
  return {};
}

std::string site_domain(std::string_view start_url) {
  auto url = parse_url(start_url);
  if (!url) return {};
  std::string host = url->host;
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

std::string dialog_notes(std::string_view notes) {
  // Scalar values as (offset, length, is white space).
  struct Char {
    std::size_t at, len;
    bool blank;
  };
  std::vector<Char> chars;
  // The byte offset and length are recorded so that the cut lands on a character boundary and the
  // kept bytes are copied unchanged.
  for (std::size_t at = 0; at < notes.size();) {
    auto [cp, len] = decode_utf8_char(notes.substr(at));
    chars.push_back({at, len, is_white_space(cp)});
    at += len;
  }
  std::size_t first = 0, last = chars.size();
  while (first < last && chars[first].blank) ++first;
  while (last > first && chars[last - 1].blank) --last;
  if (first == last) return {};
  // The limit applies after trimming; for example, 500 non-blank characters keep the first 400,
  // and blank characters inside that span are kept.
  if (last - first > kMaxNotesChars) last = first + kMaxNotesChars;
  const std::size_t begin = chars[first].at;
  // The end is the byte just past the last kept character.
  const std::size_t end = chars[last - 1].at + chars[last - 1].len;
  return std::string(notes.substr(begin, end - begin));
}

std::string consent_message(std::string_view language, std::string_view current_version,
                            std::string_view offered_version, const std::optional<std::string>& notes) {
  std::string message = update_text(UpdateTextKey::Ask, language);
  replace_all(message, "{new}", offered_version);
  replace_all(message, "{cur}", current_version);
  if (notes) {
    // Notes that trim to nothing add no heading either.
    if (std::string kept = dialog_notes(*notes); !kept.empty()) {
      message += "\n\n" + update_text(UpdateTextKey::Notes, language) + ":\n" + kept;
    }
  }
  return message;
}

}  // namespace quorvale::update
