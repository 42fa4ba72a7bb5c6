/*
 * Reads the record AppRun leaves in the environment and builds a child's environment from it.
 * from_entries scans the "NAME=value" entries once: it collects the record's own names, turns the
 * space-separated list into Restore entries holding the player's value or none, and keeps the
 * recorded working folder when it is absolute. child_entries then drops the record and every
 * listed name from the current entries and appends the player's values. c_entries adapts the
 * result for execve-style calls.
 */
#include "lib/host_env.hpp"

#include <algorithm>

extern char** environ;

namespace quorvale {
namespace {

constexpr std::string_view kList = "QUORVALE_HOST_ENV";
constexpr std::string_view kValuePrefix = "QUORVALE_HOST_ENV_";
constexpr std::string_view kCwd = "QUORVALE_HOST_CWD";
// Every variable of the record starts so; none of them is passed on.
constexpr std::string_view kRecordPrefix = "QUORVALE_HOST_";

// An entry without '=' is all name, since find gives npos and substr then takes the whole string.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Only the first '=' splits, so "A=b=c" gives "b=c"; an entry without '=' gives none, which
// from_entries reads as the variable being unset.
std::optional<std::string_view> value_of(std::string_view entry) {
  auto eq = entry.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return entry.substr(eq + 1);
}

// A variable name as a shell writes one; anything else in the list is not AppRun's doing.
bool plain_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Splits on spaces only and skips runs of them: "  PATH  LANG" gives PATH and LANG, while a tab
// stays inside its word.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

bool lists(const std::vector<HostEnvironment::Restore>& restores, std::string_view name) {
  return std::any_of(restores.begin(), restores.end(),
                     [name](const HostEnvironment::Restore& r) { return r.name == name; });
}

}  // namespace

std::vector<std::string> process_entries() {
  std::vector<std::string> out;
  // A null environ gives an empty list.
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

HostEnvironment HostEnvironment::from_entries(const std::vector<std::string>& entries) {
  HostEnvironment host;
  // When a name appears in more than one entry, the first one wins.
  auto lookup = [&entries](std::string_view name) -> std::optional<std::string_view> {
    for (const auto& e : entries) {
      if (name_of(e) == name) return value_of(e);
    }
    return std::nullopt;
  };
  for (const auto& e : entries) {
    std::string_view name = name_of(e);
    if (name.starts_with(kRecordPrefix)) host.recordNames_.emplace_back(name);
  }
  if (auto list = lookup(kList)) {
    for (std::string_view name : words(*list)) {
      // Record names are never restored, and a name listed twice keeps its first place in the
      // order.
      if (!plain_name(name) || name.starts_with(kRecordPrefix)) continue;
      if (lists(host.restores_, name)) continue;
      auto value = lookup(std::string(kValuePrefix) + std::string(name));
      host.restores_.push_back(
          Restore{std::string(name), value ? std::optional<std::string>(*value) : std::nullopt});
    }
  }
  // An empty or relative folder is ignored, leaving working_folder() empty.
  if (auto cwd = lookup(kCwd); cwd && !cwd->empty() && cwd->front() == '/')
    host.workingFolder_ = std::string(*cwd);
  return host;
}

HostEnvironment HostEnvironment::from_process() { return from_entries(process_entries()); }

std::vector<std::string> HostEnvironment::child_entries(const std::vector<std::string>& current) const {
  std::vector<std::string> out;
  for (const auto& e : current) {
    std::string_view name = name_of(e);
    if (name.starts_with(kRecordPrefix)) continue;
    // A listed name is dropped even when the player had it unset, so it stays unset: with the list
    // "GIO_MODULE_DIR XDG_DATA_DIRS" and only QUORVALE_HOST_ENV_XDG_DATA_DIRS recorded, the child
    // gets no GIO_MODULE_DIR and the player's XDG_DATA_DIRS.
    if (lists(restores_, name)) continue;
    out.push_back(e);
  }
  for (const auto& r : restores_) {
    if (r.value) out.push_back(r.name + "=" + *r.value);
  }
  return out;
}

std::vector<std::string> HostEnvironment::child_entries() const { return child_entries(process_entries()); }

std::vector<char*> c_entries(const std::vector<std::string>& entries) {
  std::vector<char*> out;
  out.reserve(entries.size() + 1);
  for (const auto& e : entries) out.push_back(const_cast<char*>(e.c_str()));
  // The trailing null ends the array as execve-style calls expect; the other pointers point into
  // the strings of `entries`.
  out.push_back(nullptr);
  return out;
}

}  // namespace quorvale
