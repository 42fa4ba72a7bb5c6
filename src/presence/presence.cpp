#include "presence/presence.hpp"

#include <pthread.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "presence/texts.hpp"

namespace quorvale::presence {
namespace {

struct Slot {
  std::mutex mutex;
  std::optional<ActivitySender> sender;
};

// Never destroyed: the detached worker and late producers may still run while static
// objects are torn down at exit.
Slot& slot() {
  static Slot* s = new Slot;
  return *s;
}

}  // namespace

void presence_start_with(WorkerEnv env) {
  auto queue = QueuePair::make();
  {
    std::lock_guard lock(slot().mutex);
    if (!slot().sender) slot().sender.emplace(std::move(queue.sender));
  }
  try {
    std::thread worker([rx = std::move(queue.receiver), env = std::move(env)]() mutable noexcept {
      // Presence is optional: whatever goes wrong in here ends the feature, never the process.
      try {
        run_worker(std::move(rx), env);
      } catch (...) {
      }
    });
    ::pthread_setname_np(worker.native_handle(), std::string(kThreadName).c_str());
    worker.detach();
  } catch (...) {
    // No thread: the receiver is gone with the lambda, so posts are dropped at the queue.
  }
}

void presence_start(std::string_view presence_config_text) {
  presence_start_with(WorkerEnv{std::make_shared<SystemClock>(), std::make_shared<UnixConnector>(),
                                process_env, std::string(presence_config_text)});
}

void presence_post(PresenceActivity record) {
  try {
    std::lock_guard lock(slot().mutex);
    if (slot().sender) slot().sender->send(std::move(record));
  } catch (...) {
    // An unusable lock or no memory for the record: presence is simply not updated.
  }
}

}  // namespace quorvale::presence
