// Drives the worker loop on the test thread: the clock's sleeps return at once and run the
// test's script, connections are socket pairs whose far ends the test reads.

#include "presence/worker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "frames_reader.hpp"

namespace quorvale::presence {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using testing::split_frames;
using testing::WireFrame;

// The clock's starting wall time; each sleep advances it, so a nonce sent after i sleeps of 800 ms
// is expected to read kStartMs + 800·i.
constexpr long long kStartMs = 1700000000000;

class ScriptClock final : public Clock {
 public:
  explicit ScriptClock(std::vector<std::string>& log) : log_(log) {}
  // Each sleep logs itself and advances wall_ by its length, so now() reports the time slept so
  // far. Only then does it run the script.
  void sleep_for(milliseconds d) override {
    log_.push_back("sleep " + std::to_string(d.count()));
    wall_ += d;
    // Past 100 sleeps the test fails with an exception instead of looping for ever.
    if (++sleeps_ > 100) throw std::runtime_error("worker never ended");
    if (on_sleep) on_sleep(sleeps_, d);
  }
  system_clock::time_point now() override { return wall_; }

  std::function<void(int n, milliseconds d)> on_sleep;  // n counts sleeps from 1

 private:
  std::vector<std::string>& log_;
  system_clock::time_point wall_{milliseconds(kStartMs)};
  int sleeps_ = 0;
};

// Paths in `up` accept connections; each connection is a socket pair whose far end is kept.
class PairConnector final : public Connector {
 public:
  explicit PairConnector(std::vector<std::string>& log) : log_(log) {}
  ~PairConnector() override {
    for (int fd : peers)
      if (fd >= 0) ::close(fd);
  }
  // Paths outside up log a bare fail and give an empty Fd, so folded_log can count the failed
  // attempts of each search.
  Fd connect(const std::string& path) override {
    if (!up.count(path)) {
      log_.push_back("fail");
      return Fd();
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // The far end, made non-blocking just above so that read_peer returns once it is drained,
    // stays here for the test. The destructor closes every entry not set to -1.
    peers.push_back(fds[1]);
    log_.push_back("connect " + path);
    return Fd(fds[0]);
  }

  std::set<std::string> up;
  std::vector<int> peers;

 private:
  std::vector<std::string>& log_;
};

struct Peer {
  std::vector<WireFrame> frames;
  bool closed = false;
};

// Everything written to the far end so far, and whether the worker has closed its end.
Peer read_peer(int fd) {
  Peer p;
  std::string bytes;
  char buf[4096];
  for (;;) {
    // A read of 0 means the worker closed its end; -1 on the non-blocking far end means nothing
    // more is queued for now.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    p.closed = n == 0;
    break;
  }
  // bytes is expected to be empty afterwards; anything left over is a partial frame.
  p.frames = split_frames(bytes);
  EXPECT_TRUE(bytes.empty()) << "a frame was cut short";
  return p;
}

// A connection made again: the handshake, then exactly the one record `details`.
void expect_handshake_then(const Peer& p, const std::string& details) {
  // Opcode 0 carries the handshake, with the client id taken from settings_.
  ASSERT_EQ(p.frames.size(), 2u);
  EXPECT_EQ(p.frames[0].opcode, 0u);
  EXPECT_EQ(p.frames[0].payload, R"({"client_id":"99","v":1})");
  EXPECT_EQ(p.frames[1].json()["args"]["activity"]["details"], details);
}

PresenceActivity on(std::string details) { return {std::move(details), "", "logo", 0, true}; }
// Every field empty and the last one false: the record these tests post to turn presence off.
PresenceActivity off() { return {"", "", "", 0, false}; }

class WorkerTest : public ::testing::Test {
 protected:
  // The log with each run of failed attempts folded into one "fail xN" entry.
  std::vector<std::string> folded_log() const {
    std::vector<std::string> out;
    int fails = 0;
    for (const auto& e : log_) {
      if (e == "fail") {
        ++fails;
        continue;
      }
      // A non-fail entry ends the run, so its count is written first; the check after the loop
      // catches a run at the very end.
      if (fails) out.push_back("fail x" + std::to_string(fails));
      fails = 0;
      out.push_back(e);
    }
    if (fails) out.push_back("fail x" + std::to_string(fails));
    return out;
  }

  void run() {
    WorkerEnv env{clock_, connector_,
                  [this](const char* name) -> std::optional<std::string> {
                    auto it = env_.find(name);
                    if (it == env_.end()) return std::nullopt;
                    return it->second;
                  },
                  settings_};
    // run_worker takes the receiver and runs on the test thread, so every clock script executes
    // inside this call until the worker ends.
    run_worker(std::move(queue_.receiver), env);
  }

  void post(PresenceActivity a) { tx_->send(std::move(a)); }
  // Destroying the only sender makes the receiver report Closed once it is drained.
  void close_queue() { tx_.reset(); }
  int peer(std::size_t i) const { return connector_->peers.at(i); }

  std::vector<std::string> log_;
  std::shared_ptr<ScriptClock> clock_ = std::make_shared<ScriptClock>(log_);
  std::shared_ptr<PairConnector> connector_ = std::make_shared<PairConnector>(log_);
  // With these two variables set, 90 candidates are tried: /run/user/7/discord-ipc-3 is the
  // seventh (fail x6) and /tmp/discord-ipc-0 is the forty-first (fail x40).
  std::map<std::string, std::string> env_{{"XDG_RUNTIME_DIR", "/run/user/7"}, {"TMPDIR", "/var/tmp"}};
  std::string settings_ = R"({"applicationId":"99","largeImage":"logo"})";
  QueuePair queue_ = QueuePair::make();
  // Optional so that close_queue can destroy it mid-run; it is declared after queue_, so it moves
  // from a queue already made.
  std::optional<ActivitySender> tx_{std::move(queue_.sender)};
};

TEST_F(WorkerTest, OpensNoSocketUntilPresenceIsOn) {
  post(off());
  clock_->on_sleep = [&](int n, milliseconds) {
    if (n == 2) post(off());
    // Off records only idle in 400 ms sleeps; closing the queue during the fourth sleep ends the
    // run with no connect.
    if (n == 4) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(), (std::vector<std::string>{"sleep 400", "sleep 400", "sleep 400", "sleep 400"}));
}

TEST_F(WorkerTest, WithoutDiscordSearchesFullyEveryBackOff) {
  post(on("a"));
  clock_->on_sleep = [&](int n, milliseconds) {
    // Each search fails on all 90 candidates and then backs off 15 s; the close during the second
    // back-off ends the run.
    if (n == 2) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(), (std::vector<std::string>{"fail x90", "sleep 15000", "fail x90", "sleep 15000"}));
}

TEST_F(WorkerTest, HandshakeThenActivityAtOnceThenEvery800ms) {
  connector_->up = {"/run/user/7/discord-ipc-3"};
  post(PresenceActivity{"กำลังล่าบอส", "ป่าทมิฬ", "map", 1700000000, true});
  std::vector<Peer> seen;
  clock_->on_sleep = [&](int n, milliseconds) {
    seen.push_back(read_peer(peer(0)));
    // Closing during the third sleep stops the worker before a fourth command.
    if (n == 3) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(), (std::vector<std::string>{"fail x6", "connect /run/user/7/discord-ipc-3",
                                                    "sleep 800", "sleep 800", "sleep 800"}));
  // Before the first sleep: the handshake and the first command, without waiting for answers.
  ASSERT_EQ(seen.at(0).frames.size(), 2u);
  EXPECT_EQ(seen[0].frames[0].opcode, 0u);
  EXPECT_EQ(seen[0].frames[0].payload, R"({"client_id":"99","v":1})");
  std::vector<WireFrame> commands = {seen[0].frames[1], seen[1].frames.at(0), seen[2].frames.at(0)};
  EXPECT_EQ(seen[1].frames.size(), 1u);
  EXPECT_EQ(seen[2].frames.size(), 1u);
  const std::string pid = std::to_string(::getpid());
  // Every command repeats the same record and only the nonce changes, following the clock:
  // kStartMs, then +800 and +1600 ms.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i].opcode, 1u);
    EXPECT_EQ(commands[i].payload,
              "{\"args\":{\"activity\":{\"assets\":{\"large_image\":\"map\",\"large_text\":\"กำลังล่าบอส\"},"
              "\"details\":\"กำลังล่าบอส\",\"state\":\"ป่าทมิฬ\",\"timestamps\":{\"start\":1700000000}},"
              "\"pid\":" +
                  pid + "},\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"" +
                  std::to_string(kStartMs + 800 * static_cast<long long>(i)) + "\"}");
  }
  Peer last = read_peer(peer(0));
  EXPECT_TRUE(last.frames.empty());
  EXPECT_TRUE(last.closed) << "the socket is closed when the queue closes";
}

TEST_F(WorkerTest, WhileConnectedOneRecordPerCycle) {
  connector_->up = {"/tmp/discord-ipc-0"};
  post(on("first"));
  clock_->on_sleep = [&](int n, milliseconds) {
    // One record per 800 ms cycle: first goes out at once, then a, b and c one per cycle. With the
    // queue empty, c is sent again, and the close during sleep five ends the run before a sixth
    // command.
    if (n == 1) {
      post(on("a"));
      post(on("b"));
      post(on("c"));
    }
    if (n == 5) close_queue();
  };
  run();
  std::vector<std::string> details;
  for (const auto& f : read_peer(peer(0)).frames)
    if (f.opcode == 1) details.push_back(f.json()["args"]["activity"]["details"]);
  EXPECT_EQ(details, (std::vector<std::string>{"first", "a", "b", "c", "c"}));
}

TEST_F(WorkerTest, RecordsPostedDuringIdleOrBackOffCollapseIntoTheLast) {
  connector_->up = {};
  // Only the last record posted while idle counts, so idle-last starts a search of 90 failures.
  // During its back-off, backoff-last replaces it before the next search reaches
  // /tmp/discord-ipc-0 after 40 failures.
  clock_->on_sleep = [&](int n, milliseconds) {
    if (n == 1) {  // idle
      post(on("x"));
      post(off());
      post(on("idle-last"));
    }
    if (n == 2) {  // back-off after the failed search
      post(on("y"));
      post(on("backoff-last"));
      connector_->up = {"/tmp/discord-ipc-0"};
    }
    if (n == 3) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(), (std::vector<std::string>{"sleep 400", "fail x90", "sleep 15000", "fail x40",
                                                    "connect /tmp/discord-ipc-0", "sleep 800"}));
  auto frames = read_peer(peer(0)).frames;
  // Just the handshake and backoff-last reach the socket; x, y and idle-last are never sent.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].json()["args"]["activity"]["details"], "backoff-last");
}

TEST_F(WorkerTest, OffWhileConnectedClearsOnceClosesAndBacksOff) {
  connector_->up = {"/tmp/discord-ipc-0"};
  post(on("playing"));
  clock_->on_sleep = [&](int n, milliseconds) {
    if (n == 1) {
      post(off());
      post(on("again"));  // waits for the whole back-off
    }
    if (n == 3) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(),
            (std::vector<std::string>{"fail x40", "connect /tmp/discord-ipc-0", "sleep 800", "sleep 15000",
                                      "fail x40", "connect /tmp/discord-ipc-0", "sleep 800"}));
  // The first connection got the handshake, then playing, then a SET_ACTIVITY with a null activity
  // before it was closed.
  Peer first = read_peer(peer(0));
  EXPECT_TRUE(first.closed);
  ASSERT_EQ(first.frames.size(), 3u);
  EXPECT_EQ(first.frames[2].opcode, 1u);
  EXPECT_TRUE(first.frames[2].json()["args"]["activity"].is_null());
  EXPECT_EQ(first.frames[2].json()["cmd"], "SET_ACTIVITY");
  expect_handshake_then(read_peer(peer(1)), "again");
}

TEST_F(WorkerTest, OffWhileConnectedAndStillOffAfterBackOffGoesIdle) {
  connector_->up = {"/tmp/discord-ipc-0"};
  post(on("playing"));
  clock_->on_sleep = [&](int n, milliseconds) {
    // Still off after the 15 s back-off, the worker idles in 400 ms sleeps instead of searching.
    if (n == 1) post(off());
    if (n == 4) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(), (std::vector<std::string>{"fail x40", "connect /tmp/discord-ipc-0", "sleep 800",
                                                    "sleep 15000", "sleep 400", "sleep 400"}));
}

TEST_F(WorkerTest, ClientGoneWhileConnectedBacksOffAndSearchesAgain) {
  connector_->up = {"/tmp/discord-ipc-0"};
  post(on("playing"));
  // Closing the far end during the first sleep makes the worker back off 15 s and search again.
  clock_->on_sleep = [&](int n, milliseconds) {
    if (n == 1) {
      ::close(connector_->peers[0]);
      // Marked -1 so that the connector's destructor does not close it a second time.
      connector_->peers[0] = -1;
    }
    if (n == 3) close_queue();
  };
  run();
  EXPECT_EQ(folded_log(),
            (std::vector<std::string>{"fail x40", "connect /tmp/discord-ipc-0", "sleep 800", "sleep 15000",
                                      "fail x40", "connect /tmp/discord-ipc-0", "sleep 800"}));
  // The new connection starts over with the handshake, then the last record.
  expect_handshake_then(read_peer(peer(1)), "playing");
}

TEST_F(WorkerTest, UnreadableSettingsGiveTheBuiltInApplicationId) {
  // Without largeImage the applicationId of 99 is not used, and the handshake carries the built-in
  // id instead.
  settings_ = R"({"applicationId":"99"})";
  connector_->up = {"/tmp/discord-ipc-0"};
  post(on("playing"));
  clock_->on_sleep = [&](int, milliseconds) { close_queue(); };
  run();
  EXPECT_EQ(read_peer(peer(0)).frames.at(0).payload, R"({"client_id":"1187204583901638656","v":1})");
}

TEST_F(WorkerTest, EndsWhenTheQueueIsClosedWhileIdle) {
  close_queue();
  run();
  // Closed before anything was posted: the worker returns without sleeping or connecting.
  EXPECT_TRUE(log_.empty());
}

// A client that answers every command (as Discord does) while nobody reads its answers would
// find its side of the socket full and stall or drop us.
TEST_F(WorkerTest, ReadsAndDropsTheClientsReplies) {
  connector_->up = {"/tmp/discord-ipc-0"};
  post(on("a"));
  // Writes 4096-byte replies until the full non-blocking far end refuses one, and returns how many
  // bytes fit.
  auto fill = [](int fd) {
    const std::string reply(4096, 'r');
    std::size_t written = 0;
    while (::write(fd, reply.data(), reply.size()) > 0) written += reply.size();
    return written;
  };
  std::vector<std::size_t> room;
  // Each sleep first drains the worker's frames, so only replies fill the socket. room[1] being at
  // least room[0] shows the worker read and dropped every reply in between.
  clock_->on_sleep = [&](int n, milliseconds) {
    (void)read_peer(peer(0));
    if (n == 1) room.push_back(fill(peer(0)));  // replies pile up until the socket is full
    if (n == 2) room.push_back(fill(peer(0)));  // the worker has read them all: room again
    if (n == 2) close_queue();
  };
  run();
  ASSERT_EQ(room.size(), 2u);
  EXPECT_GT(room[0], 0u);
  EXPECT_GE(room[1], room[0]);
}

}  // namespace
}  // namespace quorvale::presence
