#pragma once
// How many connections to the game's server the window opens while its launcher loads, from
// what the server spoke at the last start.
//
// Over HTTP/1.1 WebKit opens a further connection to a host only when the one it is opening is
// ready, one handshake after the other, while the game's first page asks for its styles, scripts
// and images at once; connections warmed beforehand carry them side by side. Over HTTP/2 one
// connection carries every request, and the others would stay idle at the server until it closes
// them, handshaking at the same moment as the one the launcher's probe needs. The game page's
// navigation timing names the protocol (`nextHopProtocol`); the program keeps it in its cache
// folder for the next start. A first start, or one whose note is lost, counts as HTTP/1.1.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

// As many as a game's first page asks for at once over HTTP/1.1 (bench/results has the
// measurements).
inline constexpr int kEarlyConnectionsHttp1 = 4;
// The most a note may hold; larger files are not read.
inline constexpr std::size_t kProtocolNoteMaxBytes = 64;

// Where the note is kept between starts: the application's cache folder (lib/env.hpp), since
// losing it costs no more than one start with connections to spare. None without a home folder,
// and then nothing is noted.
std::optional<std::filesystem::path> protocol_note_path(const char* xdg_cache_home, const char* home,
                                                        std::string_view identifier);

// ALPN identifiers are short; a longer answer is no protocol's name.
inline constexpr std::size_t kProtocolNameMaxChars = 32;

// A protocol name as the Resource Timing API gives it (an ALPN identifier such as "h2" or
// "http/1.1"): up to kProtocolNameMaxChars lower-case letters, digits, '.', '/' and '-'. Anything
// else, including the empty name a page gives when the protocol is unknown, is none.
std::optional<std::string> protocol_name(std::string_view text);

// The note's first line as a protocol name.
std::optional<std::string> parse_protocol_note(std::string_view file_text);
std::string protocol_note_text(std::string_view protocol);

// What to note once the start URL's page has loaded and named `answer` as its protocol, while
// `noted` is what the note holds: the protocol, when it is one and differs; none otherwise, and
// then nothing is written.
std::optional<std::string> protocol_to_note(std::string_view answer, const std::optional<std::string>& noted);

// One for a multiplexing protocol (HTTP/2 or HTTP/3), kEarlyConnectionsHttp1 otherwise.
int early_connection_count(const std::optional<std::string>& protocol);

}  // namespace quorvale
