#pragma once
// The game server's protocol, noted once the start URL's page has loaded, and the connections to
// that server opened early at the next start, as many as the protocol is worth
// (app/core/protocol_note.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/core/protocol_note.hpp"
#include "shell/main_window.hpp"

namespace quorvale {

class ProtocolNote {
 public:
  // The note at `path`; none, for a program without a home folder, notes nothing.
  explicit ProtocolNote(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

  // Reads the note, then starts connections to `start`'s server beside the launcher's first load:
  // read only here, so that a later instance, which hands over and ends, never reads it.
  void open_early_connections(shell::MainWindow& window, const std::string& start);

  // A page of `window` finished loading at `uri`; when it is the start URL's, how its server
  // spoke is noted for the next start, if that changed. The window outlives its answers.
  void page_loaded(shell::MainWindow& window, const std::string& start, const std::string& uri);

 private:
  void keep(const std::string& protocol);

  std::optional<std::filesystem::path> path_;
  std::optional<std::string> noted_;  // how the start URL's server spoke when last noted
};

}  // namespace quorvale
