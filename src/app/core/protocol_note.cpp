/*
 * Reads, checks and writes the one-line note of the game server's protocol, and turns it into a
 * count of connections to open early. Both parse_protocol_note and protocol_to_note go through
 * protocol_name, so a malformed note and a malformed answer both come out as none, and
 * early_connection_count treats none as HTTP/1.1.
 */
#include "app/core/protocol_note.hpp"

#include <algorithm>

#include "lib/env.hpp"

namespace quorvale {

std::optional<std::filesystem::path> protocol_note_path(const char* xdg_cache_home, const char* home,
                                                        std::string_view identifier) {
  auto dir = resolve_cache_dir(xdg_cache_home, home, identifier);
  if (!dir) return std::nullopt;
  return *dir / "game-protocol";
}

std::optional<std::string> protocol_name(std::string_view text) {
  if (text.empty() || text.size() > kProtocolNameMaxChars) return std::nullopt;
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '/' || c == '-';
  });
  if (!plain) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> parse_protocol_note(std::string_view file_text) {
  // Only the first line counts. When there is no newline, find gives npos and substr takes the
  // whole text. A trailing CR from a CRLF file is dropped before the check.
  std::string_view line = file_text.substr(0, file_text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return protocol_name(line);
}

std::string protocol_note_text(std::string_view protocol) { return std::string(protocol) + "\n"; }

std::optional<std::string> protocol_to_note(std::string_view answer,
                                            const std::optional<std::string>& noted) {
  std::optional<std::string> protocol = protocol_name(answer);
  // An answer equal to the note, including both being none, writes nothing. An invalid answer
  // against a valid note also gives none, so a good note is never overwritten by a bad answer.
  if (protocol == noted) return std::nullopt;
  return protocol;
}

int early_connection_count(const std::optional<std::string>& protocol) {
  if (protocol && (*protocol == "h2" || *protocol == "h3" || protocol->starts_with("h3-"))) return 1;
  return kEarlyConnectionsHttp1;
}

}  // namespace quorvale
