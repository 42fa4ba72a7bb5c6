#pragma once
// Asking the update feed whether a newer version exists.

#include <optional>
#include <string>
#include <string_view>

#include "update/core/error.hpp"
#include "update/core/feed/http.hpp"
#include "update/core/settings.hpp"

namespace quorvale::update {

struct PendingUpdate {
  std::string currentVersion;  // the running version, as configured
  std::string version;         // the offered version, canonical (no leading "v")
  std::optional<std::string> notes;
  std::string platformKey;  // the key chosen, or the first of platform_keys() in the dynamic form
  std::string downloadUrl;
  std::string signature;  // base64 of the .sig file, as in the feed
};

// No value: the feed offers nothing newer than current_version.
UpdateResult<std::optional<PendingUpdate>> check_feed(const UpdateSettings& settings,
                                                      std::string_view current_version, PackageKind kind,
                                                      HttpTransport& http);

}  // namespace quorvale::update
