// The update feed's body, as a server (or whoever sits between) sends it.
#include "fuzz_input.hpp"
#include "update/core/feed/feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorvale::update::parse_feed_release(quorvale::fuzz::text(data, size));
  return 0;
}
