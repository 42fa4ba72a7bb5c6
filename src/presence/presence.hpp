#pragma once
// The presence feature as the rest of the shell sees it: start the worker once, then post
// activity records. Neither call waits for the Discord client, and neither ever fails visibly.
// Both belong to the main thread.

#include <string_view>

#include "presence/activity.hpp"
#include "presence/worker.hpp"

namespace quorvale::presence {

// Creates the queue, keeps its sending end in the process-wide slot (a slot filled earlier
// keeps its own) and starts the worker on the detached thread "desk-presence". The worker
// uses the real clock, Unix sockets and the process environment.
void presence_start(std::string_view presence_config_text);

// The same with the worker's time, connections and environment supplied by the caller.
void presence_start_with(WorkerEnv env);

// Appends the record to the queue; dropped silently when presence is not running.
void presence_post(PresenceActivity record);

}  // namespace quorvale::presence
