#pragma once
// The main loop with a setup procedure that runs once it is ready, an ordinary exit that any
// thread may request, and a hook that runs after the loop has ended, before the process exits.

#include <functional>

namespace quorvale::shell {

class EventLoop {
 public:
  // Runs `setup` on the main thread as soon as the loop runs, then loops until quit(). Every
  // way out of the loop is an ordinary exit; failures end the process without returning here.
  void run(std::function<void()> setup);
  // Safe from any thread.
  void quit();
  void set_exit_hook(std::function<void()> hook);

 private:
  std::function<void()> exit_hook_;
};

EventLoop& event_loop();

}  // namespace quorvale::shell
