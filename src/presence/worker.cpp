#include "presence/worker.hpp"

#include <unistd.h>

#include <thread>

#include "presence/frame.hpp"
#include "presence/peer_socket.hpp"
#include "presence/texts.hpp"

namespace quorvale::presence {

void SystemClock::sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

std::chrono::system_clock::time_point SystemClock::now() { return std::chrono::system_clock::now(); }

namespace {

enum class Next { BackOff, End };

class Worker {
 public:
  Worker(ActivityReceiver rx, const WorkerEnv& env) : rx_(std::move(rx)), env_(env) {}

  void run() {
    for (;;) {
      if (take_one() == RecvStatus::Closed) return;
      if (!current_.on) {
        env_.clock->sleep_for(kIdleSleep);
        drain();
        continue;
      }
      // The connection is closed as it goes out of scope, before the back-off.
      if (const auto fd = search_socket(socket_candidates(env_.env), *env_.connector)) {
        if (connected(fd->get()) == Next::End) return;
      }
      env_.clock->sleep_for(kBackOff);
      drain();
    }
  }

 private:
  RecvStatus take_one() {
    Received r = rx_.try_recv();
    if (r.status == RecvStatus::Got) current_ = std::move(*r.record);
    return r.status;
  }

  // Records that arrived while the worker slept are old news except the newest.
  void drain() {
    while (take_one() == RecvStatus::Got) {
    }
  }

  std::error_code send_activity(int fd, const PresenceActivity* activity) {
    auto pid = static_cast<std::uint32_t>(::getpid());
    return send_frame(fd, Opcode::Frame, build_set_activity(activity, env_.clock->now(), pid));
  }

  Next connected(int fd) {
    // The client answers the handshake, but nothing here depends on the answer: a broken
    // connection shows up at the next write.
    (void)send_frame(fd, Opcode::Handshake, build_handshake(parse_file_cfg(env_.presence_config_text)));
    for (;;) {
      RecvStatus got = take_one();
      if (got == RecvStatus::Closed) return Next::End;
      if (got == RecvStatus::Got && !current_.on) {
        (void)send_activity(fd, nullptr);
        return Next::BackOff;
      }
      // The client's replies are never needed; reading them keeps the socket from filling up.
      // A client that has gone shows up at the write either way.
      (void)discard_incoming(fd);
      if (send_activity(fd, &current_)) return Next::BackOff;
      env_.clock->sleep_for(kConnectedSleep);
    }
  }

  ActivityReceiver rx_;
  const WorkerEnv& env_;
  PresenceActivity current_;  // empty and off until the game first asks for presence
};

}  // namespace

void run_worker(ActivityReceiver rx, const WorkerEnv& env) { Worker(std::move(rx), env).run(); }

}  // namespace quorvale::presence
