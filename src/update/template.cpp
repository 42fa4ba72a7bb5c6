/*
 * Fills an update endpoint template. Markers for the current version, target, architecture and
 * bundle type are replaced in both their literal {{...}} and percent-encoded %7B%7B...%7D%7D
 * spellings, with the version escaped first by encode_version.
 */
#include "update/template.hpp"

#include <array>
#include <utility>

namespace quorvale::update {
namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that itself contains a marker is not
  // expanded again.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : version) {
    // Only controls, DEL and '+' are escaped, as uppercase hex: "1.0+b" becomes "1.0%2Bb"; other
    // bytes, non-ASCII included, pass unchanged.
    if (c < 0x20 || c == 0x7f || c == '+') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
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
  for (const auto& [marker, value] : markers) replace_all(out, marker, value);
  return out;
}

}  // namespace quorvale::update
