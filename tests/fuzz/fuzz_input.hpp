#pragma once
// What every fuzz target shares: the input as text and a way to cut it into fields. A target
// that needs several inputs takes them as lines, the last field being the rest of the input, so
// that seed files stay readable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quorvale::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first `n - 1` lines and then the rest; fewer fields when the input has fewer lines.
inline std::vector<std::string_view> fields(std::string_view in, std::size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    const auto nl = in.find('\n');
    if (nl == std::string_view::npos) break;
    out.push_back(in.substr(0, nl));
    in.remove_prefix(nl + 1);
  }
  out.push_back(in);
  return out;
}

// A property that must hold for every input: a failure is a finding, reported as a crash.
inline void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace quorvale::fuzz
