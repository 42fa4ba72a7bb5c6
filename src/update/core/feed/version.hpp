#pragma once
// Semantic Versioning 2.0.0 versions, with one departure in the order: when two versions are
// equal by precedence, their build metadata decides (compared like pre-release identifiers,
// and a version with build metadata is greater than the same version without). That lets a
// rebuild published as 1.1.2+7 reach a shell of version 1.1.2.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace quorvale::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // dot-separated build metadata identifiers

  // "1.2.3-rc.1+b.7": the canonical text, without any leading "v".
  std::string to_string() const;

  // Equal in every part, the texts of all identifiers included.
  friend bool operator==(const Version&, const Version&) = default;
};

// Strict parse of "major.minor.patch[-pre][+build]"; no leading "v" is accepted here.
Result<Version> parse_version(std::string_view text);
// Removes every leading "v" first, as feeds and trusted comments may write "v1.2.3".
std::string_view strip_v(std::string_view text);

// Precedence with the build-metadata tie-break described above.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace quorvale::update
