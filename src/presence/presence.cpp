#include "presence/presence.hpp"

#include <pthread.h>

#include <optional>
#include <string>
#include <thread>

#include "lib/thread_bound.hpp"
#include "presence/texts.hpp"

namespace quorvale::presence {
namespace {

// The sending end, touched by the main thread alone: start-up starts presence and the page
// bridge's commands post to it; only the queue itself is shared with the worker. Never
// destroyed: the detached worker may still run while static objects are torn down at exit.
ThreadBound<std::optional<ActivitySender>>& slot() {
  static auto* s = new ThreadBound<std::optional<ActivitySender>>;
  return *s;
}

}  // namespace

void presence_start_with(WorkerEnv env) {
  auto queue = QueuePair::make();
  if (!*slot()) slot()->emplace(std::move(queue.sender));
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
    if (*slot()) (*slot())->send(std::move(record));
  } catch (...) {
    // No memory for the record: presence is simply not updated.
  }
}

}  // namespace quorvale::presence
