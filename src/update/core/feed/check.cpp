/*
 * Validates every configured endpoint before any request, then asks them in order until one
 * answers with a feed that parses, and compares its version with the running one. Endpoint strings
 * are rendered with the current version and package kind, and each must become an https URL. When
 * the offer is newer, the package is chosen from the feed's platform map by the first matching
 * platform key, or from the feed's single entry when there is no map. An empty result means
 * nothing newer is offered.
 */
#include "update/core/feed/check.hpp"

#include "update/core/feed/feed.hpp"
#include "update/core/feed/template.hpp"
#include "update/core/feed/url.hpp"
#include "update/core/feed/version.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

UpdateResult<std::string> endpoint_url(const std::string& endpoint, std::string_view current_version,
                                       PackageKind kind) {
  // Markers are replaced before parsing, so the https check applies to the URL that is actually
  // requested.
  auto url = parse_url(render_endpoint(endpoint, current_version, kind));
  if (!url) return UpdateError{UpdateErrorKind::Url, url.error().message};
  if (url->scheme != "https")
    return UpdateError{UpdateErrorKind::EndpointNotHttps, std::string(text::kEndpointNotHttps)};
  return url->href;
}

// For example, the keys {"a", "b"} give ["a", "b"], which is placed between the prefix and suffix
// texts.
std::string no_package_text(const std::vector<std::string>& keys) {
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) list += ", ";
    list += "\"" + keys[i] + "\"";
  }
  list += "]";
  return std::string(text::kNoPackagePrefix) + list + std::string(text::kNoPackageSuffix);
}

// Checks that an endpoint list can be used at all: not empty, and every endpoint an https URL
// once its markers are replaced.
UpdateStatus validate_endpoints(const UpdateSettings& settings, std::string_view current_version,
                                PackageKind kind) {
  if (settings.endpoints.empty())
    return UpdateError{UpdateErrorKind::NoEndpoint, std::string(text::kNoEndpoint)};
  for (const auto& endpoint : settings.endpoints) {
    auto url = endpoint_url(endpoint, current_version, kind);
    if (!url) return url.error();
  }
  return Ok{};
}

}  // namespace

UpdateResult<std::optional<PendingUpdate>> check_feed(const UpdateSettings& settings,
                                                      std::string_view current_version, PackageKind kind,
                                                      HttpTransport& http) {
  // Because validation runs first, one bad endpoint anywhere in the list fails the check, even
  // when an earlier endpoint would have answered.
  if (auto valid = validate_endpoints(settings, current_version, kind); !valid) return valid.error();
  auto current = parse_version(current_version);
  if (!current) {
    return UpdateError{UpdateErrorKind::InvalidFeed, "the running version `" + std::string(current_version) +
                                                         "` is not valid: " + current.error().message};
  }

  std::optional<UpdateError> remembered;
  std::optional<FeedRelease> release;
  for (const auto& endpoint : settings.endpoints) {
    auto url = endpoint_url(endpoint, current_version, kind);
    if (!url) return url.error();
    auto response = http.get(HttpRequest{*url, {{"Accept", "application/json"}}, settings.timeout});
    if (!response) {
      // A transport failure is remembered and the next endpoint is tried.
      remembered = UpdateError{UpdateErrorKind::Transport, response.error().message};
      continue;
    }
    // A non-2xx status is skipped without touching `remembered`, so an earlier endpoint's error
    // still decides the outcome.
    if (response->status < 200 || response->status > 299) continue;
    // 204 means no update and ends the search at once, even when earlier endpoints failed.
    if (response->status == 204) return std::optional<PendingUpdate>();
    auto parsed = parse_feed_release(response->body);
    if (!parsed) {
      // A Transport-kind parse error stops the search instead of falling through to the next
      // endpoint.
      if (parsed.error().kind == UpdateErrorKind::Transport) return parsed.error();
      remembered = parsed.error();
      continue;
    }
    // A usable feed clears the errors of earlier endpoints.
    remembered.reset();
    release = std::move(*parsed);
    break;
  }
  // Reached only when no endpoint succeeded. If every endpoint only gave non-2xx statuses,
  // `remembered` is empty and NoUsableFeed is reported.
  if (remembered) return *remembered;
  if (!release) return UpdateError{UpdateErrorKind::NoUsableFeed, std::string(text::kNoUsableFeed)};

  // An equal version counts as nothing newer, the same as an older one.
  if (compare_versions(release->version, *current) <= 0) return std::optional<PendingUpdate>();

  const std::vector<std::string> keys = platform_keys(kind);
  PendingUpdate pending;
  if (release->platforms) {
    // The order of platform_keys decides which key wins when the map holds several.
    for (const auto& key : keys) {
      auto it = release->platforms->find(key);
      if (it == release->platforms->end()) continue;
      pending.platformKey = key;
      pending.downloadUrl = it->second.url;
      pending.signature = it->second.signature;
      break;
    }
    if (pending.platformKey.empty()) return UpdateError{UpdateErrorKind::NoPackage, no_package_text(keys)};
  } else {
    // Without a map, the feed's single entry is recorded under the first key.
    pending.platformKey = keys.front();
    pending.downloadUrl = release->dynamic->url;
    pending.signature = release->dynamic->signature;
  }
  pending.currentVersion = std::string(current_version);
  pending.version = release->version.to_string();
  pending.notes = release->notes;
  return std::optional<PendingUpdate>(std::move(pending));
}

}  // namespace quorvale::update
