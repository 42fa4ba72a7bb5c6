// The configuration document: the strict reader and every member check.
#include "fuzz_input.hpp"
#include "lib/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  auto cfg = parse_app_config(fuzz::text(data, size));
  if (cfg) (void)parse_background(cfg->window.background);
  (void)parse_background(fuzz::text(data, size));
  return 0;
}
