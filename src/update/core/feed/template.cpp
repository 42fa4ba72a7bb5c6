/*
 * Fills the placeholders of an update endpoint by plain text replacement. The values are the
 * percent-encoded running version, the build's OS and architecture names, and the package's bundle
 * type.
 */
#include "update/core/feed/template.hpp"

#include <array>
#include <utility>

#include "lib/text.hpp"

namespace quorvale::update {

std::string encode_version(std::string_view version) {
  std::string out;
  // E.g. "1.2.0+7" becomes "1.2.0%2B7"; every other character, the space included, passes
  // unchanged.
  append_percent_encoded(out, version, [](unsigned char c) { return c < 0x20 || c == 0x7f || c == '+'; });
  return out;
}

std::string render_endpoint(std::string_view endpoint, std::string_view current_version, PackageKind kind) {
  const std::string version = encode_version(current_version);
  // The encoded forms go first, in the same order as the literal ones.
  const std::array<std::pair<std::string_view, std::string_view>, 8> markers{{
      {"%7B%7Bcurrent_version%7D%7D", version},
      {"%7B%7Btarget%7D%7D", kOsName},
      {"%7B%7Barch%7D%7D", kArchName},
      {"%7B%7Bbundle_type%7D%7D", bundle_type(kind)},
      {"{{current_version}}", version},
      {"{{target}}", kOsName},
      {"{{arch}}", kArchName},
      {"{{bundle_type}}", bundle_type(kind)},
  }};
  std::string out(endpoint);
  // Each marker is replaced in every occurrence, in array order, before the next marker is tried.
  for (const auto& [marker, value] : markers) replace_all(out, marker, value);
  return out;
}

}  // namespace quorvale::update
