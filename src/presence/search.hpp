#pragma once
// Where the Discord client's IPC socket may be, and how to connect to it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file_descriptor.hpp"
#include "lib/text.hpp"  // valid_utf8, which socket_candidates applies to every lookup
#include "presence/peer_socket.hpp"

namespace quorvale::presence {

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, as text (lib/env.hpp).
std::optional<std::string> process_env(const char* name);

// Every path one search tries, in order: for XDG_RUNTIME_DIR, TMPDIR (each only when set and
// valid UTF-8) and "/tmp", the kSocketIndices direct names each followed by its Flatpak
// counterpart; then, over the same directories and indices, the snap package's names. The snap
// names come after all the others so that a client found before stays found at the same attempt.
// Nothing is de-duplicated; an empty directory leaves names relative to the working directory.
std::vector<std::string> socket_candidates(const EnvLookup& env);

// Opens a connection to one path; no descriptor (a negative one) on any failure.
class Connector {
 public:
  virtual ~Connector() = default;
  virtual Fd connect(const std::string& path) = 0;
};

// A Unix-domain stream socket, close-on-exec, in blocking mode once connected, refused unless
// the listening process is our own user's. The connect, and later each send, fails after
// `send_timeout` without progress.
class UnixConnector final : public Connector {
 public:
  explicit UnixConnector(std::chrono::milliseconds send_timeout = kSendTimeout)
      : send_timeout_(send_timeout) {}
  Fd connect(const std::string& path) override;

 private:
  std::chrono::milliseconds send_timeout_;
};

// Tries the candidates in order and returns the first connected descriptor.
std::optional<Fd> search_socket(const std::vector<std::string>& candidates, Connector& connector);

}  // namespace quorvale::presence
