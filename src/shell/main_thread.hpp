#pragma once
// GTK and WebKit live on the main thread only; other threads hand work to it through here.

#include <functional>

namespace quorvale::shell {

// Runs `fn` on the main loop's context: at once when already there, else as soon as the loop
// gets to it. The function is moved to the main thread; it must own what it uses.
void run_on_main(std::function<void()> fn);

// Debug-build check that the caller is on the main thread.
void assert_main_thread();

}  // namespace quorvale::shell
