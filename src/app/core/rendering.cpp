/*
 * An explicit "gpu" or "safe" wins; otherwise a usable render node means WebKit's default and no
 * render node means safe drawing.
 */
#include "app/core/rendering.hpp"

namespace quorvale {

Rendering choose_rendering(const std::optional<std::string>& env, bool render_node_usable) {
  if (env == "gpu") return Rendering::Default;
  if (env == "safe") return Rendering::Safe;
  return render_node_usable ? Rendering::Default : Rendering::Safe;
}

std::string_view rendering_name(Rendering r) { return r == Rendering::Safe ? "safe" : "gpu"; }

}  // namespace quorvale
