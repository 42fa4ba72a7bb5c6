/*
 * Parses, prints and orders semantic versions. parse_version splits off build metadata at the
 * first "+", then the pre-release at the first "-" of what remains, then the three dot-separated
 * numbers. parse_number and parse_identifiers check each part and return the first error.
 * compare_versions orders by the numbers, then the pre-release, then build metadata, using
 * compare_lists and compare_identifier for the identifier lists.
 */
#include "update/core/feed/version.hpp"

#include <algorithm>
#include <charconv>

namespace quorvale::update {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Checks run in the order empty, non-digit, leading zero, range. "01" is rejected as a leading
// zero, and "18446744073709551616" (one above the u64 maximum) fails in from_chars and is reported
// as exceeding it.
Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
  if (s.empty()) return Error{"empty " + std::string(what) + " version number"};
  if (!is_digits(s)) return Error{"invalid character in " + std::string(what) + " version number"};
  if (s.size() > 1 && s.front() == '0') {
    return Error{"invalid leading zero in " + std::string(what) + " version number"};
  }
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) {
    return Error{"value of " + std::string(what) + " version number exceeds u64::MAX"};
  }
  return v;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre) {
  const std::string what = pre ? "pre-release identifier" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Empty segments come from doubled, leading or trailing dots: "rc..1", ".rc" and "rc." all
    // fail here.
    if (id.empty()) return Error{"empty identifier segment in " + what};
    if (!std::all_of(id.begin(), id.end(), is_ident_char)) return Error{"invalid character in " + what};
    // Leading zeros are refused only in purely numeric pre-release identifiers; build metadata may
    // hold "007", and "0a" is alphanumeric.
    if (pre && id.size() > 1 && id.front() == '0' && is_digits(id)) {
      return Error{"invalid leading zero in " + what};
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers compare as numbers (by length first, since leading zeros are gone or,
// in build metadata, then decided by text), alphanumeric ones by ASCII, numeric ones lower.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    std::string_view as = a, bs = b;
    while (as.size() > 1 && as.front() == '0') as.remove_prefix(1);
    while (bs.size() > 1 && bs.front() == '0') bs.remove_prefix(1);
    // After stripping zeros, the longer digit string is the larger number: "10" against "9" is
    // greater by length alone, with no risk of overflow.
    if (auto c = as.size() <=> bs.size(); c != 0) return c;
    if (auto c = as.compare(bs) <=> 0; c != 0) return c;
    return a.compare(b) <=> 0;  // "007" against "7": some fixed order, they are not equal
  }
  // A numeric identifier sorts below an alphanumeric one: "1" < "alpha".
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer wins: ["alpha"] < ["alpha", "1"], and an
  // empty list sorts below any non-empty one.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

std::string_view strip_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) return Error{"empty string, expected a semver version"};
  Version v;
  std::string_view core = text, pre, build;
  bool has_pre = false, has_build = false;
  // The "+" split comes first, so a hyphen inside build metadata stays there: "1.0.0+a-b" has no
  // pre-release and build ["a-b"].
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  std::string_view parts[3];
  const char* names[3] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if (i < 2 && dot == std::string_view::npos) {
      return Error{"unexpected end of input while parsing " + std::string(names[i + 1]) + " version number"};
    }
    parts[i] = i < 2 ? core.substr(0, dot) : core;
    if (i < 2) core.remove_prefix(dot + 1);
  }
  std::uint64_t* fields[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i], names[i]);
    if (!n) return n.error();
    *fields[i] = *n;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre, true);
    if (!ids) return ids.error();
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build, false);
    if (!ids) return ids.error();
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release sorts below its release.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Here both versions have a pre-release or neither does: 1.0.0-alpha < 1.0.0-alpha.1 <
  // 1.0.0-beta.
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  // The build tie-break: 1.1.2 < 1.1.2+7 because the empty build list is shorter.
  return compare_lists(a.build, b.build);
}

}  // namespace quorvale::update
