#pragma once
// The presence worker's loop: idle until the game wants presence, search for the Discord
// client's socket, keep the current activity shown while connected, and back off after every
// failure. Time, connections and the environment come in from outside so that the loop can be
// driven without waiting in real time.

#include <chrono>
#include <memory>
#include <string>

#include "presence/queue.hpp"
#include "presence/search.hpp"

namespace quorvale::presence {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
  // The wall clock, read for each command's nonce.
  virtual std::chrono::system_clock::time_point now() = 0;
};

class SystemClock final : public Clock {
 public:
  void sleep_for(std::chrono::milliseconds d) override;
  std::chrono::system_clock::time_point now() override;
};

struct WorkerEnv {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Connector> connector;
  EnvLookup env;
  std::string presence_config_text;  // parsed afresh for every connection
};

// Runs until the queue reports that no sender is left. Owns every socket it opens.
void run_worker(ActivityReceiver rx, const WorkerEnv& env);

}  // namespace quorvale::presence
