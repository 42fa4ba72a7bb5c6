/*
 * Turns an update feed's response body into a FeedRelease. Every fault in the feed's own content
 * becomes an InvalidFeed error that names the member and quotes where it sits in the text. The
 * body is first tried as plain JSON, then parsed again strictly into a Document whose position
 * tables are keyed by JSON pointer. A Reader wraps one object of that document together with its
 * pointer, so missing, wrongly typed and bad values can each cite a location. A release carries
 * either a platforms map, read entry by entry, or a single dynamic url and signature.
 */
#include "update/feed.hpp"

#include <nlohmann/json.hpp>

#include "lib/json_strict.hpp"
#include "update/texts.hpp"
#include "update/url.hpp"

namespace quorvale::update {
namespace {

using Json = nlohmann::json;
using quorvale::json::Document;

// Reads members of one object; the first failure stops the reading.
class Reader {
 public:
  // pointer is the JSON pointer of object within doc, empty for the root; it is the key into the
  // document's position tables, so it must be spelled as the strict parser spells it.
  Reader(const Document& doc, const Json& object, std::string pointer)
      : doc_(doc), object_(object), pointer_(std::move(pointer)) {}

  const Json* find(std::string_view name) const {
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }

  // The position recorded for the member called name under this object; a member with no recorded
  // entry is reported at offset 0.
  std::string at_member(std::string_view name) const {
    auto it = doc_.member_end.find(pointer_ + "/" + json::pointer_token(name));
    return doc_.where(it == doc_.member_end.end() ? 0 : it->second);
  }

  // Where this object closes, quoted for an absent member; without a recorded end, the end of the
  // whole text is used.
  std::string at_end() const {
    auto it = doc_.object_end.find(pointer_);
    return doc_.where(it == doc_.object_end.end() ? doc_.text.size() : it->second);
  }

  UpdateError missing(std::string_view name) const {
    return invalid("missing member `" + std::string(name) + "` " + at_end());
  }
  UpdateError wrong_type(std::string_view name, const Json& v, std::string_view expected) const {
    return invalid("invalid type for `" + std::string(name) + "`: " + json::type_phrase(v) + ", expected " +
                   std::string(expected) + " " + at_member(name));
  }
  UpdateError bad_value(std::string_view name, std::string_view why) const {
    return invalid("invalid value for `" + std::string(name) + "`: " + std::string(why) + " " +
                   at_member(name));
  }
  static UpdateError invalid(std::string text) {
    return UpdateError{UpdateErrorKind::InvalidFeed, std::move(text)};
  }

  const std::string& pointer() const { return pointer_; }

 private:
  const Document& doc_;
  const Json& object_;
  std::string pointer_;
};

// parent is the Reader of the platforms object, so a value that is not an object is reported at
// its key there, while url and signature faults are reported inside the entry. The stored url is
// the parsed href, not the text as written.
UpdateResult<FeedPackage> read_package(const Document& doc, const Json& value, const std::string& pointer,
                                       const Reader& parent, std::string_view key) {
  if (!value.is_object()) return parent.wrong_type(key, value, "an object with `url` and `signature`");
  Reader r(doc, value, pointer);
  FeedPackage pkg;
  const Json* url = r.find("url");
  if (!url) return r.missing("url");
  if (!url->is_string()) return r.wrong_type("url", *url, "a string");
  auto parsed = parse_url(url->get<std::string>());
  if (!parsed) return r.bad_value("url", parsed.error().message);
  pkg.url = parsed->href;
  const Json* sig = r.find("signature");
  if (!sig) return r.missing("signature");
  if (!sig->is_string()) return r.wrong_type("signature", *sig, "a string");
  pkg.signature = sig->get<std::string>();
  return pkg;
}

// "url" or "signature" of the dynamic form: absent and null both mean "not set".
UpdateResult<std::optional<std::string>> read_dynamic_member(const Reader& r, std::string_view name) {
  const Json* v = r.find(name);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return r.wrong_type(name, *v, "a string or null");
  return std::optional<std::string>(v->get<std::string>());
}

}  // namespace

UpdateResult<FeedRelease> parse_feed_release(std::string_view body) {
  // First only whether the body is JSON at all: repeated members are a fault of the feed
  // document, reported below, not of the response body.
  try {
    // Any syntax fault here counts as a Transport error rather than a feed error; the parsed value
    // itself is discarded.
    [[maybe_unused]] Json whole = Json::parse(body);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // nlohmann's message opens with a bracketed identifier; everything up to and including the
    // first "] " is dropped, keeping only the description.
    if (auto close = what.find("] "); close != std::string::npos) what.erase(0, close + 2);
    return UpdateError{UpdateErrorKind::Transport, "error decoding response body: " + what};
  }
  auto doc = quorvale::json::parse_strict(body);
  if (!doc) return Reader::invalid(doc.error().message);
  const Json& root = doc->root;
  if (!root.is_object()) {
    return Reader::invalid(std::string("invalid type: ") + json::type_phrase(root) +
                           ", expected a release object");
  }
  Reader r(*doc, root, "");
  FeedRelease rel;

  // "name" is another spelling of "version"; both at once is the same member given twice.
  const Json* version = r.find("version");
  const Json* name = r.find("name");
  // vkey follows whichever spelling was found, so later errors name the member the feed actually
  // used.
  std::string_view vkey = "version";
  // With both present, the error points at name: {"version":"1.0.0","name":"1.0.0"} gives
  // "duplicate member `version`" at the position of name.
  if (version && name) return Reader::invalid("duplicate member `version` " + r.at_member("name"));
  if (!version) {
    version = name;
    vkey = "name";
  }
  if (!version) return r.missing("version");
  if (!version->is_string()) return r.wrong_type(vkey, *version, "a semver version string");
  auto parsed = parse_version(strip_v(version->get<std::string>()));
  if (!parsed) return r.bad_value(vkey, parsed.error().message);
  rel.version = std::move(*parsed);

  // Absent and null both leave the field unset; a pub_date that fails to parse carries the
  // parser's message after a fixed prefix, with no location.
  if (const Json* notes = r.find("notes"); notes && !notes->is_null()) {
    if (!notes->is_string()) return r.wrong_type("notes", *notes, "a string or null");
    rel.notes = notes->get<std::string>();
  }

  if (const Json* date = r.find("pub_date"); date && !date->is_null()) {
    if (!date->is_string()) return r.wrong_type("pub_date", *date, "a string or null");
    auto d = parse_rfc3339(date->get<std::string>());
    if (!d) return Reader::invalid(std::string(text::kBadPubDatePrefix) + d.error().message);
    rel.pubDate = std::move(*d);
  }

  // A non-null platforms decides the release: the function returns here, and the top-level url and
  // signature are never read.
  if (const Json* platforms = r.find("platforms"); platforms && !platforms->is_null()) {
    if (!platforms->is_object()) return r.wrong_type("platforms", *platforms, "an object or null");
    Reader pr(*doc, *platforms, "/platforms");
    std::map<std::string, FeedPackage> map;
    for (const auto& [key, value] : platforms->items()) {
      // The entry's pointer uses the escaped key, matching the strict parser's table; the first
      // bad entry ends the whole parse.
      auto pkg = read_package(*doc, value, "/platforms/" + json::pointer_token(key), pr, key);
      if (!pkg) return pkg.error();
      map.emplace(key, std::move(*pkg));
    }
    rel.platforms = std::move(map);
    return rel;
  }

  // url being set is checked before signature, but url is parsed only afterwards, so {"url":"not a
  // url"} with no signature reports the missing signature first.
  auto url = read_dynamic_member(r, "url");
  if (!url) return url.error();
  if (!*url) return Reader::invalid(std::string(text::kUrlNotSet));
  auto sig = read_dynamic_member(r, "signature");
  if (!sig) return sig.error();
  if (!*sig) return Reader::invalid(std::string(text::kSignatureNotSet));
  auto parsed_url = parse_url(**url);
  if (!parsed_url) return r.bad_value("url", parsed_url.error().message);
  rel.dynamic = FeedPackage{parsed_url->href, **sig};
  return rel;
}

}  // namespace quorvale::update
