/*
 * Chooses at start-up how the web view draws, from QUORVALE_RENDERING and whether a render node
 * can be opened. For safe drawing it sets WebKit's DMA-BUF switch and logs the choice, and later
 * it can drop the window to plain drawing for the rest of the run.
 */
#include "app/rendering.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lib/env.hpp"
#include "lib/log_file.hpp"
#include "shell/gobj.hpp"

namespace quorvale {
namespace {

// A GPU the web process may use: a render node that this user can open.
bool render_node_usable() {
  shell::GDirPtr dir(g_dir_open("/dev/dri", 0, nullptr));
  // A missing or unreadable /dev/dri counts as no GPU, which gives safe drawing unless the
  // variable asks for "gpu".
  if (!dir) return false;
  while (const char* name = g_dir_read_name(dir.get())) {
    if (g_str_has_prefix(name, "renderD") &&
        ::access((std::string("/dev/dri/") + name).c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

Rendering choose_rendering_at_start() {
  const auto chosen = env_text("QUORVALE_RENDERING");
  const bool node = render_node_usable();
  const Rendering r = choose_rendering(chosen, node);
  if (r == Rendering::Safe)
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);  // the player's own value wins
  log_note("rendering: " + std::string(rendering_name(r)) + " (QUORVALE_RENDERING=" + chosen.value_or("") +
           ", render node " + (node ? "usable" : "none") + ")");
  return r;
}

void render_safely_from_now(Rendering& rendering, shell::MainWindow& window) {
  // The caller's mode becomes Safe, so later crash decisions never ask for the switch again.
  rendering = Rendering::Safe;
  window.disable_hardware_acceleration();
  log_note("rendering: safe for the rest of this run, after two ends of the web process in the first minute");
}

}  // namespace quorvale
