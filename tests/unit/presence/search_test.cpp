/*
 * Tests how socket paths are listed and tried, away from the real environment where possible.
 * socket_candidates reads variables through an EnvLookup, which env_of builds from a map.
 * search_socket walks a candidate list through a Connector until one yields a descriptor, and
 * RecordingConnector logs every path it is asked for. UnixConnectorTest binds real listeners in a
 * temporary directory to check the descriptors UnixConnector returns and the cases where it fails.
 */
#include "presence/search.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "temp_dir.hpp"

namespace quorvale::presence {
namespace {

namespace fs = std::filesystem;

// An absent name gives nullopt while a present one may map to an empty string, so unset and empty
// stay distinct.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Twenty names per directory, interleaved by index: the direct name of index n lands at position
// 2n and the Flatpak one at 2n+1. The directory must already end with a slash, or be empty.
std::vector<std::string> names_under(const std::string& dir) {
  std::vector<std::string> out;
  for (int n = 0; n < 10; ++n) {
    out.push_back(dir + "discord-ipc-" + std::to_string(n));
    out.push_back(dir + "app/com.discordapp.Discord/discord-ipc-" + std::to_string(n));
  }
  return out;
}

// Ten snap names per directory, kept apart because they are listed after every other name.
std::vector<std::string> snap_under(const std::string& dir) {
  std::vector<std::string> out;
  for (int n = 0; n < 10; ++n) out.push_back(dir + "snap.discord/discord-ipc-" + std::to_string(n));
  return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SocketCandidatesTest, OrderOverDirectoriesIndicesAndForms) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::vector<std::string> expected;
  } cases[] = {
      {"neither set: only /tmp", {}, concat({names_under("/tmp/"), snap_under("/tmp/")})},
      {"runtime dir first, snap names after every other",
       {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}},
       concat({names_under("/run/user/1000/"), names_under("/var/tmp/"), names_under("/tmp/"),
               snap_under("/run/user/1000/"), snap_under("/var/tmp/"), snap_under("/tmp/")})},
      {"TMPDIR=/tmp is tried twice",
       {{"TMPDIR", "/tmp"}},
       concat({names_under("/tmp/"), names_under("/tmp/"), snap_under("/tmp/"), snap_under("/tmp/")})},
      {"trailing slash not doubled",
       {{"TMPDIR", "/scratch/"}},
       concat(
           {names_under("/scratch/"), names_under("/tmp/"), snap_under("/scratch/"), snap_under("/tmp/")})},
      {"empty value: bare relative names",
       {{"XDG_RUNTIME_DIR", ""}},
       concat({names_under(""), names_under("/tmp/"), snap_under(""), snap_under("/tmp/")})},
      {"invalid UTF-8 skipped",
       {{"XDG_RUNTIME_DIR", "/run/\xff"}},
       concat({names_under("/tmp/"), snap_under("/tmp/")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = socket_candidates(env_of(c.vars));
    EXPECT_EQ(got, c.expected);
    // Three directories of thirty names each give the bound: 3 × (20 + 10) = 90.
    EXPECT_LE(got.size(), 90u);
  }
}

TEST(ValidUtf8Test, AcceptsWellFormedOnly) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"/run/user/1000", true},
      {"/tmp/ชั่วคราว", true},
      {"\xF0\x9F\x8E\xAE", true},  // U+1F3AE
      {"\xff", false},
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong '/'
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE0\xB8", false},          // cut short
      {"\x80", false},              // lone continuation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(valid_utf8(c.text), c.valid);
  }
}

class RecordingConnector : public Connector {
 public:
  explicit RecordingConnector(std::string accept) : accept_(std::move(accept)) {}
  Fd connect(const std::string& path) override {
    tried.push_back(path);
    return path == accept_ ? Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)) : Fd();
  }
  std::vector<std::string> tried;

 private:
  std::string accept_;
};

TEST(SearchSocketTest, StopsAtTheFirstAcceptedCandidate) {
  // Only XDG_RUNTIME_DIR is set, so the list holds 60 names: 20 under /run/user/7, 20 under /tmp,
  // then 10 snap names for each directory. For example, the direct index 3 under the runtime dir
  // sits at position 2×3 = 6, hence the seventh attempt, and the first snap name follows all 40
  // others.
  auto candidates = socket_candidates(env_of({{"XDG_RUNTIME_DIR", "/run/user/7"}}));
  struct Case {
    const char* name;
    std::string accept;
    std::size_t attempts;
    bool found;
  } cases[] = {
      {"index 3 direct: seventh attempt", "/run/user/7/discord-ipc-3", 7, true},
      {"Flatpak index 0: second attempt", "/run/user/7/app/com.discordapp.Discord/discord-ipc-0", 2, true},
      {"last Flatpak under /tmp", "/tmp/app/com.discordapp.Discord/discord-ipc-9", 40, true},
      {"snap index 0: after the forty others", "/run/user/7/snap.discord/discord-ipc-0", 41, true},
      {"snap index 9 under /tmp: the last", "/tmp/snap.discord/discord-ipc-9", 60, true},
      {"nowhere: every candidate once", "/elsewhere", 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConnector conn(c.accept);
    auto fd = search_socket(candidates, conn);
    EXPECT_EQ(fd.has_value(), c.found);
    EXPECT_EQ(conn.tried.size(), c.attempts);
    // The attempts must be a prefix of the candidate list, taken in its order.
    EXPECT_TRUE(std::equal(conn.tried.begin(), conn.tried.end(), candidates.begin()));
  }
}

// Declaration order matters: tmp_ is built before dir_ reads its path. listen_at leaves the
// descriptor in listener_ for TearDown to close.
class UnixConnectorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
  }
  void listen_at(const std::string& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener_, 4), 0);
  }
  test_support::TempDir tmp_;
  const std::string dir_ = tmp_.path();
  int listener_ = -1;
};

TEST_F(UnixConnectorTest, ConnectsCloseOnExecAndBlocking) {
  listen_at(dir_ + "/discord-ipc-0");
  UnixConnector c;
  const Fd fd = c.connect(dir_ + "/discord-ipc-0");
  ASSERT_GE(fd.get(), 0);
  EXPECT_TRUE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
  EXPECT_FALSE(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK);
}

TEST_F(UnixConnectorTest, FailedCandidatesGiveNoDescriptor) {
  listen_at(dir_ + "/discord-ipc-0");
  std::ofstream(dir_ + "/plain-file") << "not a socket";
  // A socket file whose listener is gone refuses the connection.
  {
    // Bound but closed without listen, this leaves a socket file that nothing serves.
    int gone = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = dir_ + "/stale";
    std::strncpy(addr.sun_path, p.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(gone, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(gone);
  }
  // Names the listening socket, but is too long for a socket address.
  std::string too_long = dir_ + "/";
  // Each ./ adds two bytes, so sixty of them add 120 and the path no longer fits sun_path, though
  // it still resolves to the listening socket.
  for (int i = 0; i < 60; ++i) too_long += "./";
  too_long += "discord-ipc-0";
  std::string with_nul = dir_ + "/discord-ipc-0";
  // The NUL goes before the final digit, so the string carries a byte at which a C path would
  // stop.
  with_nul.insert(with_nul.size() - 1, 1, '\0');

  // The lowest free descriptor number, freed again at once so it can be compared after the
  // attempts.
  int before = ::open("/dev/null", O_RDONLY);
  ::close(before);
  UnixConnector c;
  for (const std::string& path :
       {dir_ + "/missing", dir_ + "/plain-file", dir_ + "/stale", dir_, too_long, with_nul, std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(c.connect(path).get(), -1);
  }
  // No descriptor leaks from the failed attempts: the next one opened is the same number.
  int after = ::open("/dev/null", O_RDONLY);
  EXPECT_EQ(after, before);
  ::close(after);
}

}  // namespace
}  // namespace quorvale::presence
