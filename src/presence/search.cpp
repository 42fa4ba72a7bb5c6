#include "presence/search.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lib/env.hpp"
#include "presence/texts.hpp"

namespace quorvale::presence {
namespace {

// Joins like a path library does: an empty directory gives the bare name, and a trailing
// slash is not doubled.
std::string join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

std::optional<std::string> process_env(const char* name) { return env_text(name); }

std::vector<std::string> socket_candidates(const EnvLookup& env) {
  std::vector<std::string> dirs;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (auto v = env(var); v && valid_utf8(*v)) dirs.push_back(std::move(*v));
  }
  dirs.emplace_back(kFallbackDir);

  std::vector<std::string> out;
  out.reserve(dirs.size() * kSocketIndices * 3);
  auto name_of = [](int n) { return std::string(kSocketPrefix) + std::to_string(n); };
  for (const auto& dir : dirs) {
    for (int n = 0; n < kSocketIndices; ++n) {
      out.push_back(join(dir, name_of(n)));
      out.push_back(join(join(dir, kFlatpakDir), name_of(n)));
    }
  }
  for (const auto& dir : dirs) {
    for (int n = 0; n < kSocketIndices; ++n) out.push_back(join(join(dir, kSnapDir), name_of(n)));
  }
  return out;
}

Fd UnixConnector::connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address needs room for the terminating NUL. An empty path or one with a NUL inside
  // names no file, and would otherwise be taken as an address in the abstract namespace.
  if (path.empty() || path.size() >= sizeof(addr.sun_path) || path.find('\0') != std::string::npos)
    return Fd();
  std::memcpy(addr.sun_path, path.data(), path.size());

  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = socket.get();
  if (fd < 0) return Fd();
  // Set before connecting: Linux bounds a Unix stream connect by the send time-out, and a
  // listener that never accepts (anyone can bind such a name in /tmp) would otherwise hold the
  // connect for ever once its backlog is full. Later, a client that stops reading must not hold
  // the worker either. Running out of time or a signal both count as a failed attempt.
  if (!set_send_timeout(fd, send_timeout_) ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) < 0)
    return Fd();
  // Only the player's own client gets the activity: a socket of that name in a shared folder
  // may belong to another user.
  if (!peer_is_same_user(fd)) return Fd();
  // Writes must be complete frames; a failure here only risks a short write, noticed later.
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

std::optional<Fd> search_socket(const std::vector<std::string>& candidates, Connector& connector) {
  for (const auto& path : candidates) {
    if (Fd fd = connector.connect(path); fd.get() >= 0) return fd;
  }
  return std::nullopt;
}

}  // namespace quorvale::presence
