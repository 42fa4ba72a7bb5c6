/*
 * Turns a response body into a FeedRelease. A plain JSON parse first separates undecodable text
 * (Transport) from JSON. A strict parse then feeds an ObjectReader, whose shared error state is
 * checked after each member read. bad_value records a message there when a value of the right type
 * still fails parse_version or parse_url. A present, non-null "platforms" selects the static form
 * and returns early; otherwise the top-level "url" and "signature" form the dynamic package.
 */
#include "update/core/feed/feed.hpp"

#include <nlohmann/json.hpp>

#include "lib/json_strict.hpp"
#include "update/core/feed/url.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

using Json = nlohmann::json;
using quorvale::json::Document;
using quorvale::json::ObjectReader;

UpdateError invalid(std::string text) { return UpdateError{UpdateErrorKind::InvalidFeed, std::move(text)}; }

// The package of one platform entry (or of the dynamic form): a URL and a signature.
UpdateResult<FeedPackage> read_package(ObjectReader& r) {
  FeedPackage pkg;
  if (auto url = r.string("url")) {
    if (auto parsed = parse_url(*url)) {
      pkg.url = parsed->href;
    } else {
      r.bad_value("url", parsed.error().message);
    }
  }
  auto sig = r.string("signature");
  // The signature is dereferenced only after r.error() is clear, so any failure of either member,
  // including a bad URL recorded by bad_value, becomes one InvalidFeed error.
  if (r.error()) return invalid(*r.error());
  pkg.signature = std::move(*sig);
  return pkg;
}

}  // namespace

UpdateResult<FeedRelease> parse_feed_release(std::string_view body) {
  // First only whether the body is JSON at all: repeated members are a fault of the feed
  // document, reported below, not of the response body.
  try {
    [[maybe_unused]] Json whole = Json::parse(body);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // Drops nlohmann's bracketed exception id: "[json.exception.parse_error.101] parse error
    // at..." becomes "parse error at...".
    if (auto close = what.find("] "); close != std::string::npos) what.erase(0, close + 2);
    return UpdateError{UpdateErrorKind::Transport, "error decoding response body: " + what};
  }
  auto doc = quorvale::json::parse_strict(body);
  if (!doc) return invalid(doc.error().message);
  const Json& root = doc->root;
  if (!root.is_object()) {
    return invalid(std::string("invalid type: ") + json::type_phrase(root) + ", expected a release object");
  }
  const auto wording = std::make_shared<json::DocumentWording>(*doc, "");
  ObjectReader r(root, wording);
  FeedRelease rel;

  // "name" is another spelling of "version"; both at once is the same member given twice.
  if (r.find("version") && r.find("name"))
    return invalid("duplicate member `version` " + wording->at_member("name"));
  // Only when "name" alone is present is "name" read; otherwise, including when neither is given,
  // "version" is the key read.
  const std::string_view vkey = r.find("version") || !r.find("name") ? "version" : "name";
  if (auto version = r.string(vkey, true, "a semver version string")) {
    if (auto parsed = parse_version(strip_v(*version))) {
      rel.version = std::move(*parsed);
    } else {
      r.bad_value(vkey, parsed.error().message);
    }
  }
  if (r.error()) return invalid(*r.error());

  if (auto notes = r.nullable_string("notes", false)) rel.notes = std::move(*notes);
  if (r.error()) return invalid(*r.error());

  // The outer optional is empty only on a reader error; the inner one is empty for null or absent,
  // which leaves pubDate unset.
  if (auto date = r.nullable_string("pub_date", false); date && *date) {
    auto d = parse_rfc3339(**date);
    if (!d) return invalid(std::string(text::kBadPubDatePrefix) + d.error().message);
    rel.pubDate = std::move(*d);
  }
  if (r.error()) return invalid(*r.error());

  if (const Json* platforms = r.find("platforms"); platforms && !platforms->is_null()) {
    auto pr = r.object("platforms", true, "an object or null");
    if (!pr) return invalid(*r.error());
    std::map<std::string, FeedPackage> map;
    for (const auto& [key, value] : pr->value().items()) {
      auto entry = pr->object(key, true, "an object with `url` and `signature`");
      // The failure is taken from r.error(), so the first malformed platform entry rejects the
      // whole feed.
      if (!entry) return invalid(*r.error());
      auto pkg = read_package(*entry);
      if (!pkg) return pkg.error();
      map.emplace(key, std::move(*pkg));
    }
    rel.platforms = std::move(map);
    return rel;
  }

  // The dynamic form: absent and null both mean "not set".
  auto url = r.nullable_string("url", false);
  if (r.error()) return invalid(*r.error());
  // Absent and null alike end here with kUrlNotSet; the signature is checked only after the URL.
  if (!*url) return invalid(std::string(text::kUrlNotSet));
  auto sig = r.nullable_string("signature", false);
  if (r.error()) return invalid(*r.error());
  if (!*sig) return invalid(std::string(text::kSignatureNotSet));
  auto parsed_url = parse_url(**url);
  if (!parsed_url) {
    r.bad_value("url", parsed_url.error().message);
    return invalid(*r.error());
  }
  rel.dynamic = FeedPackage{parsed_url->href, **sig};
  return rel;
}

}  // namespace quorvale::update
