#pragma once
// The feed document the update server publishes. It comes from the network and is checked
// member by member; one malformed platform entry spoils the whole document, so that a broken
// feed is noticed on every machine and not only on the one it was meant for.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "update/core/error.hpp"
#include "update/core/feed/date.hpp"
#include "update/core/feed/version.hpp"

namespace quorvale::update {

struct FeedPackage {
  std::string url;  // absolute, normalised
  std::string signature;
};

struct FeedRelease {
  Version version;
  std::optional<std::string> notes;
  std::optional<DateTime> pubDate;
  // Static form: packages by platform key. Without it (absent or null) the document is in the
  // dynamic form and `dynamic` holds the top-level "url" and "signature".
  std::optional<std::map<std::string, FeedPackage>> platforms;
  std::optional<FeedPackage> dynamic;
};

// Reads a response body. Text that is not JSON at all yields a Transport error (the body
// could not be decoded); JSON that is not a valid feed yields InvalidFeed.
UpdateResult<FeedRelease> parse_feed_release(std::string_view body);

}  // namespace quorvale::update
