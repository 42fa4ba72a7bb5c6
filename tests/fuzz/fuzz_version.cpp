// Version text from the feed: parsing, and the order being a total order on what parses.
// Line 1 and the rest: two versions.
#include <compare>

#include "fuzz_input.hpp"
#include "update/core/feed/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvale;
  auto f = fuzz::fields(fuzz::text(data, size), 2);
  auto a = update::parse_version(update::strip_v(f[0]));
  if (!a) return 0;
  fuzz::require(update::compare_versions(*a, *a) == std::strong_ordering::equal);
  if (f.size() < 2) return 0;
  auto b = update::parse_version(f[1]);
  if (!b) return 0;
  const auto ab = update::compare_versions(*a, *b);
  const auto ba = update::compare_versions(*b, *a);
  fuzz::require((ab < 0 && ba > 0) || (ab > 0 && ba < 0) || (ab == 0 && ba == 0));
  return 0;
}
