#include "shell/main_thread.hpp"

#include <glib.h>

#include <cassert>

#include "lib/c_boundary.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {

void run_on_main(std::function<void()> fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  // Always queued, never run on the calling thread: g_main_context_invoke would run the
  // function right here if the loop were not running yet.
  const GSourcePtr source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        at_c_boundary("work handed to the main thread", *f);
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source.get(), g_main_context_default());
}

void assert_main_thread() { assert(g_main_context_is_owner(g_main_context_default())); }

}  // namespace quorvale::shell
