#pragma once
// How the web view draws: decided once at start-up from the switch and the machine, and given
// up for plain drawing when the web process keeps ending early (app/core/trouble.hpp).

#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

// Hardware-accelerated drawing as WebKit decides it, or none at all. Without a GPU, WebKit's
// compositing costs several times the CPU per frame of plain drawing; on some proprietary
// drivers the DMA-BUF renderer shows a blank window.
enum class Rendering { Default, Safe };

// QUORVALE_RENDERING: "gpu" keeps WebKit's default, "safe" switches acceleration off, and
// anything else ("auto", unset, unknown) chooses safe where no render node can be opened.
Rendering choose_rendering(const std::optional<std::string>& env, bool render_node_usable);
std::string_view rendering_name(Rendering r);

}  // namespace quorvale
