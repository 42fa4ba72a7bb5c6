// The presence worker against a real Unix-socket server standing in for the Discord client.
// Sockets, connections and the worker thread are real; only the sleeps are held by the test,
// which lets each one end when the scenario is ready instead of after 400 ms, 800 ms or 15 s.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_discord.hpp"
#include "presence/presence.hpp"
#include "temp_dir.hpp"

namespace quorvale::presence {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::FakeDiscord;
using testing::kGuard;

// Each sleep of the worker waits until the test lets it go.
class GatedClock final : public Clock {
 public:
  void sleep_for(milliseconds d) override {
    std::unique_lock lock(mutex_);
    entered_.push_back(d);
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_ || released_ >= entered_.size(); });
    wall_ += d;
  }
  std::chrono::system_clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return wall_;
  }

  // Waits until the worker sleeps for the n-th time (from 1) and returns how long it asked.
  std::optional<milliseconds> wait_sleep(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, kGuard, [&] { return entered_.size() >= n; })) return std::nullopt;
    return entered_[n - 1];
  }
  // Ends the sleep the worker is in.
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    cv_.notify_all();
  }
  // No more waiting: for winding a worker down.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  std::size_t sleeps() {
    std::lock_guard lock(mutex_);
    return entered_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<milliseconds> entered_;
  std::size_t released_ = 0;
  bool open_ = false;
  std::chrono::system_clock::time_point wall_{milliseconds(1700000000000)};
};

// The real connector, counting its attempts.
class CountingConnector final : public Connector {
 public:
  Fd connect(const std::string& path) override {
    ++attempts;
    return real_.connect(path);
  }
  std::atomic<int> attempts{0};

 private:
  UnixConnector real_;
};

// A socket file with nothing listening behind it, as a crashed client leaves: it refuses.
void make_stale_socket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

PresenceActivity on(std::string details) { return {std::move(details), "", "logo", 0, true}; }

std::string details_of(const testing::WireFrame& f) { return f.json()["args"]["activity"]["details"]; }

class PresenceIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(runtime_dir() + "/app/com.discordapp.Discord");
    fs::create_directories(runtime_dir() + "/snap.discord");
    fs::create_directories(tmp_dir());
    env_ = {{"XDG_RUNTIME_DIR", runtime_dir()}, {"TMPDIR", tmp_dir()}};
  }
  void TearDown() override {
    if (worker_.joinable()) {
      tx_.reset();
      clock_->open();
      worker_.join();
    }
  }

  std::string runtime_dir() const { return root_ + "/run"; }
  std::string tmp_dir() const { return root_ + "/tmp"; }

  void start_worker() {
    WorkerEnv env{clock_, connector_,
                  [vars = env_](const char* name) -> std::optional<std::string> {
                    auto it = vars.find(name);
                    if (it == vars.end()) return std::nullopt;
                    return it->second;
                  },
                  R"({"applicationId":"424242","largeImage":"logo"})"};
    worker_ =
        std::thread([rx = std::move(queue_.receiver), env]() mutable { run_worker(std::move(rx), env); });
  }
  void post(PresenceActivity a) { tx_->send(std::move(a)); }

  // Lets the worker out of its n-th sleep after checking how long it asked for.
  void pass_sleep(std::size_t n, milliseconds expected) {
    auto d = clock_->wait_sleep(n);
    ASSERT_TRUE(d) << "the worker never reached sleep " << n;
    ASSERT_EQ(*d, expected) << "sleep " << n;
    clock_->release();
  }

  test_support::TempDir dir_;
  const std::string root_ = dir_.path();
  std::map<std::string, std::string> env_;
  std::shared_ptr<GatedClock> clock_ = std::make_shared<GatedClock>();
  std::shared_ptr<CountingConnector> connector_ = std::make_shared<CountingConnector>();
  QueuePair queue_ = QueuePair::make();
  std::optional<ActivitySender> tx_{std::move(queue_.sender)};
  std::thread worker_;
};

// The one test of the process-wide path: presence_start_with, presence_post, the named thread
// and the real process environment.
TEST_F(PresenceIntegrationTest, PostedThaiActivityArrivesAfterTheHandshake) {
  FakeDiscord discord(runtime_dir() + "/discord-ipc-0");
  ASSERT_TRUE(discord.start());
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1), 0);
  ASSERT_EQ(::setenv("TMPDIR", tmp_dir().c_str(), 1), 0);

  presence_post(on("dropped: nothing started yet"));
  // This worker outlives the test, parked in a sleep that is never released.
  auto clock = std::make_shared<GatedClock>();
  presence_start_with(WorkerEnv{clock, std::make_shared<UnixConnector>(), process_env,
                                R"({"applicationId":"424242","largeImage":"crest"})"});

  bool named = false;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    named = named || comm == "desk-presence";
  }
  EXPECT_TRUE(named);

  ASSERT_EQ(clock->wait_sleep(1), milliseconds(400)) << "idle until the first record";
  EXPECT_TRUE(discord.connections().empty());
  const std::string thai = "กำลังสำรวจถ้ำมังกร";
  presence_post(activity_from_request({}, thai, "ด่าน 3", 1700000000, {},
                                      parse_file_cfg(R"({"applicationId":"424242","largeImage":"crest"})")));
  clock->release();

  ASSERT_TRUE(discord.wait_frames(0, 2));
  auto frames = discord.connections()[0].frames;
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].payload, R"({"client_id":"424242","v":1})");
  EXPECT_EQ(frames[1].opcode, 1u);
  const std::string expected =
      "{\"args\":{\"activity\":{\"assets\":{\"large_image\":\"crest\",\"large_text\":\"" + thai +
      "\"},\"details\":\"" + thai +
      "\",\"state\":\"ด่าน 3\",\"timestamps\":{\"start\":1700000000}}"
      ",\"pid\":" +
      std::to_string(::getpid()) + "},\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"1700000000400\"}";
  EXPECT_EQ(frames[1].payload, expected);
  // The header counted bytes: the Thai text is three bytes per character.
  EXPECT_EQ(frames[1].payload.size(), expected.size());
  EXPECT_EQ(thai.size(), 3 * 18u);
}

TEST_F(PresenceIntegrationTest, FindsTheSocketAtItsPlaceInTheSearchOrder) {
  struct Case {
    const char* name;
    std::string socket;
    int attempts;
  } cases[] = {
      {"index 3 in the runtime dir", "run/discord-ipc-3", 7},
      {"Flatpak index 0", "run/app/com.discordapp.Discord/discord-ipc-0", 2},
      {"index 0 in TMPDIR", "tmp/discord-ipc-0", 21},
      {"snap index 0 in the runtime dir", "run/snap.discord/discord-ipc-0", 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Obstacles that each count as one failed attempt.
    std::ofstream(runtime_dir() + "/discord-ipc-0") << "not a socket";
    fs::remove(runtime_dir() + "/discord-ipc-1");
    make_stale_socket(runtime_dir() + "/discord-ipc-1");
    CountingConnector conn;
    FakeDiscord discord(root_ + "/" + c.socket);
    ASSERT_TRUE(discord.start());
    auto fd = search_socket(socket_candidates([&](const char* name) -> std::optional<std::string> {
                              auto it = env_.find(name);
                              return it == env_.end() ? std::nullopt : std::optional(it->second);
                            }),
                            conn);
    ASSERT_TRUE(fd);
    EXPECT_EQ(conn.attempts, c.attempts);
    fd->reset();
    EXPECT_TRUE(discord.wait_peer_closed(0));
  }
}

TEST_F(PresenceIntegrationTest, SocketAtTheSeventhAttemptCarriesTheActivity) {
  FakeDiscord discord(runtime_dir() + "/discord-ipc-3");
  ASSERT_TRUE(discord.start());
  post(on("seventh"));
  start_worker();
  ASSERT_TRUE(discord.wait_frames(0, 2));
  EXPECT_EQ(connector_->attempts, 7);
  EXPECT_EQ(details_of(discord.connections()[0].frames[1]), "seventh");
  pass_sleep(1, milliseconds(800));
  ASSERT_TRUE(discord.wait_frames(0, 3));
  auto frames = discord.connections()[0].frames;
  EXPECT_EQ(frames[2].payload.substr(0, frames[2].payload.find("\"nonce\"")),
            frames[1].payload.substr(0, frames[1].payload.find("\"nonce\"")));
  EXPECT_NE(frames[2].json()["nonce"], frames[1].json()["nonce"]);
}

TEST_F(PresenceIntegrationTest, RefusedThenTheClientAppearsLate) {
  make_stale_socket(runtime_dir() + "/discord-ipc-0");
  post(on("waiting"));
  start_worker();
  ASSERT_EQ(clock_->wait_sleep(1), milliseconds(15000));
  EXPECT_EQ(connector_->attempts, 90) << "every candidate once, the snap names included";

  FakeDiscord discord(runtime_dir() + "/discord-ipc-0");
  ASSERT_TRUE(discord.start());
  clock_->release();
  ASSERT_TRUE(discord.wait_frames(0, 2));
  EXPECT_EQ(connector_->attempts, 91);
  EXPECT_EQ(details_of(discord.connections()[0].frames[1]), "waiting");
}

}  // namespace
}  // namespace quorvale::presence
