/*
 * Reads the protocol note once, at start, to choose how many early connections to open. After each
 * finished load on the start URL's origin, it asks the page by script, in the bridge world, how
 * the server spoke, and rewrites the note when protocol_to_note reports a change. noted_ carries
 * the last value between these calls.
 */
#include "app/protocol_note.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "lib/local_file.hpp"
#include "lib/log_file.hpp"
#include "lib/origin.hpp"
#include "protocol_script.hpp"
#include "shell/page_bridge.hpp"
#include "shell/web_context.hpp"

namespace quorvale {

void ProtocolNote::open_early_connections(shell::MainWindow& window, const std::string& start) {
  if (path_) {
    // A missing, unreadable or oversized file leaves noted_ empty, and the early connection count
    // is then taken from nothing noted.
    if (auto text = read_small_regular_file(*path_, kProtocolNoteMaxBytes))
      noted_ = parse_protocol_note(*text);
  }
  shell::open_connections_early(window.web_view(), start, early_connection_count(noted_));
}

void ProtocolNote::page_loaded(shell::MainWindow& window, const std::string& start, const std::string& uri) {
  // Only pages of the start URL's origin are read; a program without a note path never reads.
  if (!path_ || classify_origin(uri) != classify_origin(start)) return;
  window.read_page(embedded::kReadProtocolScript, shell::kBridgeWorld, [this](std::string answer) {
    if (const std::optional<std::string> protocol = protocol_to_note(answer, noted_)) keep(*protocol);
  });
}

void ProtocolNote::keep(const std::string& protocol) {
  // The cache folder by the XDG rule: made private where it is missing, left as it is otherwise.
  const std::filesystem::path folder = path_->parent_path();
  // Missing folders are made readable by this user only (0700).
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    log_note("cannot keep the game server's protocol in " + path_->string() + ": cannot create " +
             folder.string() + ": " + std::strerror(errno));
    return;
  }
  if (Status written = replace_file_contents(*path_, protocol_note_text(protocol)); !written) {
    log_note("cannot keep the game server's protocol in " + path_->string() + ": " + written.error().message);
    return;
  }
  // noted_ changes only after a successful write, so after a failed one the next load of the page
  // tries again.
  noted_ = protocol;
}

}  // namespace quorvale
