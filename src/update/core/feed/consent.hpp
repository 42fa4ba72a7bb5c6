#pragma once
// What the player reads in the update dialogs: the fixed texts in Thai or English, the question
// with the versions filled in, and the release notes cut to a size a dialog can hold.

#include <optional>
#include <string>
#include <string_view>

namespace quorvale::update {

enum class UpdateTextKey { Title, Ask, Notes, Yes, No, Fail };

// The text for `key` in the interface language of `language` (lib/language.hpp). `domain` is
// the game site's domain that ends the Fail text; the other keys ignore it.
std::string update_text(UpdateTextKey key, std::string_view language, std::string_view domain = {});

// The game site's domain for the Fail text: the host of the configured start URL without a
// leading "www.". Empty when the URL has no host.
std::string site_domain(std::string_view start_url);

inline constexpr std::size_t kMaxNotesChars = 400;

// Release notes as the dialog shows them: Unicode White_Space removed from both ends, then at
// most kMaxNotesChars scalar values, with no mark where they were cut. Empty when nothing
// remains. Bytes that are not UTF-8 count one character each, so a broken text cannot make
// the cut overrun.
std::string dialog_notes(std::string_view notes);

// The consent question: "ask" with every {new} and {cur} replaced, then, when the notes keep
// anything, a blank line, the "notes" heading, a colon, a line feed and the notes.
std::string consent_message(std::string_view language, std::string_view current_version,
                            std::string_view offered_version, const std::optional<std::string>& notes);

}  // namespace quorvale::update
