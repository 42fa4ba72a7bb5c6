// window.json: what the reader accepts, the writer must write back to the same state.
#include <cmath>

#include "fuzz_input.hpp"
#include "lib/window_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  auto state = parse_window_state(fuzz::text(data, size));
  if (!state) return 0;
  const std::vector<MonitorRect> monitors{{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
  (void)sanitize_window_state(*state, 800, 500, monitors);
  auto finite = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
  if (finite(state->x) && finite(state->y) && finite(state->width) && finite(state->height)) {
    auto again = parse_window_state(serialize_window_state(*state));
    fuzz::require(again.ok() && *again == *state);
  }
  return 0;
}
