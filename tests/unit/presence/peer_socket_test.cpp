// The real socket calls against listeners made by the test: one of another user (made by a
// child process that gives up root), one that never reads, one that never accepts.

#include "presence/peer_socket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "presence/frame.hpp"
#include "presence/search.hpp"
#include "temp_dir.hpp"

namespace quorvale::presence {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

int listen_at(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  ::chmod(path.c_str(), 0777);
  return fd;
}

TEST(PeerSocket, RefusesASocketThatAnotherUserListensOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TempDir dir{0777};  // shared, like /tmp itself: the other user listens in it too
  const std::string theirs = (dir.path() / "discord-ipc-0").string();
  const std::string ours = (dir.path() / "discord-ipc-1").string();

  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);  // so that the parent's close is seen as the end
    // Another local user who got to the shared folder first.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = listen_at(theirs);
    const char ok = fd >= 0 ? '1' : '0';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(3);
    char x;
    if (::read(done[0], &x, 1) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char ok = '0';
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  const int mine = listen_at(ours);
  ASSERT_GE(mine, 0);

  UnixConnector connector;
  EXPECT_EQ(connector.connect(theirs).get(), -1);
  const Fd fd = connector.connect(ours);
  EXPECT_GE(fd.get(), 0) << "our own user's socket is taken";
  // And the search goes on past the stranger's socket to ours.
  auto found = search_socket({theirs, ours}, connector);
  EXPECT_TRUE(found.has_value());

  ::close(mine);
  ::close(done[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
}

TEST(PeerSocket, AClientThatNeverReadsFailsTheSendInsteadOfHoldingIt) {
  TempDir dir;
  const std::string path = (dir.path() / "discord-ipc-0").string();
  const int listener = listen_at(path);
  ASSERT_GE(listener, 0);
  UnixConnector connector(std::chrono::milliseconds(100));
  const Fd fd = connector.connect(path);
  ASSERT_GE(fd.get(), 0);
  // The connection is never accepted nor read: the kernel's buffer fills, then the send that
  // does not fit must give up. Without the time-out this loop would block for ever.
  const nlohmann::json big = std::string(64 * 1024, 'x');
  std::error_code failed;
  for (int i = 0; i < 1000 && !failed; ++i) failed = send_frame(fd.get(), Opcode::Frame, big);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(failed == std::errc::resource_unavailable_try_again ||
              failed == std::errc::operation_would_block)
      << failed.message();
  ::close(listener);
}

// A listener that never accepts: once its backlog is full, a blocking connect would wait for
// ever. Anyone can leave one under a candidate's name in /tmp.
TEST(PeerSocket, AListenerThatNeverAcceptsFailsTheConnectInsteadOfHoldingIt) {
  TempDir dir;
  const std::string path = (dir.path() / "discord-ipc-0").string();
  const int listener = listen_at(path);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  // Fill the backlog with connections that do not wait: the first one refused for want of room
  // shows it is full.
  std::vector<int> queued;
  bool full = false;
  for (int i = 0; i < 64 && !full; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      queued.push_back(fd);
      continue;
    }
    full = errno == EAGAIN;
    ::close(fd);
  }
  ASSERT_TRUE(full) << "the listener's backlog never filled";

  UnixConnector connector(std::chrono::milliseconds(100));
  EXPECT_EQ(connector.connect(path).get(), -1);
  // And a search goes on past it to the next candidate.
  const std::string next = (dir.path() / "discord-ipc-1").string();
  const int good = listen_at(next);
  ASSERT_GE(good, 0);
  const auto found = search_socket({path, next}, connector);
  EXPECT_TRUE(found.has_value());

  ::close(good);
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

TEST(PeerSocket, DiscardingTellsAClosedPeer) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_TRUE(discard_incoming(fds[0])) << "nothing to read is not an end";
  ASSERT_EQ(::write(fds[1], "reply", 5), 5);
  EXPECT_TRUE(discard_incoming(fds[0]));
  ::close(fds[1]);
  EXPECT_FALSE(discard_incoming(fds[0]));
  ::close(fds[0]);
}

}  // namespace
}  // namespace quorvale::presence
