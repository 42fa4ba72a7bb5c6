/*
 * Runs the GTK main loop: setup goes through run_on_main before gtk_main starts, quit() is posted
 * to the main thread, and the exit hook runs after gtk_main returns.
 */
#include "shell/event_loop.hpp"

#include <gtk/gtk.h>

#include "shell/main_thread.hpp"

namespace quorvale::shell {

EventLoop& event_loop() {
  static EventLoop loop;
  return loop;
}

void EventLoop::run(std::function<void()> setup) {
  run_on_main(std::move(setup));
  gtk_main();
  if (exit_hook_) exit_hook_();
}

void EventLoop::quit() {
  run_on_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void EventLoop::set_exit_hook(std::function<void()> hook) { exit_hook_ = std::move(hook); }

}  // namespace quorvale::shell
