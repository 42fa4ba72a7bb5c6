/*
 * Parses JSON through nlohmann's SAX interface rather than its DOM, so that duplicate keys and
 * deep nesting can be refused. While parsing, it builds the value itself and records, by JSON
 * pointer, where each member's key ends and where each object ends. CountingIterator feeds the
 * parser and counts characters into a variable that DomBuilder holds by reference. Document::where
 * turns those offsets into line and column, DocumentWording places its messages with them, and
 * ObjectReader reads typed members while nested readers share one first-failure slot.
 */
#include "lib/json_strict.hpp"

#include <algorithm>
#include <iterator>
#include <set>

namespace quorvale::json {
namespace {

using nlohmann::json;

// Counts how far the parser has read, so that a member can be located in the text. The
// parser reads strictly forwards and never past the closing quote of a key, so the count at
// the moment a key is reported is the offset just after that key.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // A null counter is allowed; parse_strict gives the end iterator none, so only reading through
  // the first one counts.
  CountingIterator(const char* p, std::size_t* read) : p_(p), read_(read) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    if (read_) ++*read_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  // Equality compares positions only, which is all the parser needs to find the end.
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_ = nullptr;
  std::size_t* read_ = nullptr;
};

class DomBuilder : public nlohmann::json_sax<json> {
 public:
  // `read` is the counter that parse_strict owns and the iterator advances, so read_ always shows
  // how far the parser has got.
  DomBuilder(Document& doc, const std::size_t& read) : doc_(doc), read_(read) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(v); }
  bool binary(binary_t& v) override { return put(json::binary(v)); }

  bool start_object(std::size_t) override {
    if (too_deep()) return false;
    json* o = place(json::object());
    // pending_path runs while frames_.back() is still the parent, because the braced initializer
    // is built before push_back.
    frames_.push_back({o, pending_path(), {}, 0});
    return true;
  }
  bool key(string_t& k) override {
    Frame& f = frames_.back();
    const std::string path = f.path + "/" + pointer_token(k);
    // For {"a":1,"a":2} the second insert fails, and the message points just after the second
    // key's closing quote.
    if (!f.keys.insert(k).second) {
      error_ = "duplicate member `" + k + "` " + doc_.where(read_);
      return false;
    }
    doc_.member_end[path] = read_;
    key_ = k;
    return true;
  }
  bool end_object() override {
    // read_ already includes the closing brace, so one less is the brace's own offset; the guard
    // keeps a zero count from wrapping.
    doc_.object_end[frames_.back().path] = read_ > 0 ? read_ - 1 : 0;
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (too_deep()) return false;
    json* a = place(json::array());
    frames_.push_back({a, pending_path(), {}, 0});
    return true;
  }
  // Arrays get no entry in object_end, because only objects are read by member.
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep its line and column.
    if (auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
      // The parse error's message is the library's text with its tag stripped, so its position
      // wording is kept as the library gives it.
      what.erase(0, close + 2);
    }
    error_ = what;
    return false;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Frame {
    json* value;
    std::string path;
    std::set<std::string> keys;
    std::size_t next_index;
  };

  // Every level keeps its pointer text, so memory grows with the square of the depth: a
  // document from the network could nest a few megabytes of brackets.
  bool too_deep() {
    // With 64 containers open, a 65th opening is refused, so kMaxNesting is the deepest nesting
    // accepted.
    if (frames_.size() < kMaxNesting) return false;
    error_ = "nesting deeper than " + std::to_string(kMaxNesting) + " levels " + doc_.where(read_);
    return true;
  }

  std::string pending_path() const {
    if (frames_.empty()) return "";
    const Frame& f = frames_.back();
    if (f.value->is_object()) return f.path + "/" + pointer_token(key_);
    // size() - 1 is the index of the element that place has just appended, which is why callers
    // compute the path after place: the third element of /items gets /items/2.
    return f.path + "/" + std::to_string(f.value->size() - 1);
  }

  json* place(json v) {
    if (frames_.empty()) {
      doc_.root = std::move(v);
      return &doc_.root;
    }
    json* parent = frames_.back().value;
    // Duplicate keys were refused in key(), so this never replaces an existing member.
    if (parent->is_object()) return &((*parent)[key_] = std::move(v));
    parent->push_back(std::move(v));
    // This pointer stays valid because nothing more is appended to the parent until this child's
    // end pops its frame.
    return &parent->back();
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }

  Document& doc_;
  const std::size_t& read_;
  std::vector<Frame> frames_;
  std::string key_;
  std::optional<std::string> error_;
};

}  // namespace

// Escapes in the pointer order, "~" before "/": "a/b~" becomes "a~1b~0", which is how the maps and
// inside() spell nested names.
std::string pointer_token(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

const char* type_phrase(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "a number";
    default:
      return "an unsupported value";
  }
}

std::string Document::where(std::size_t offset) const {
  // Offsets past the end are clamped to the text's length.
  offset = std::min(offset, text.size());
  std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
  std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  std::size_t column = line_start == std::string::npos || offset == 0 ? offset + 1 : offset - line_start;
  if (offset > 0 && text[offset - 1] == '\n') column = 1;
  return "at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<Document> parse_strict(std::string_view text) {
  Document doc;
  // The text is copied into the Document first, so every recorded offset refers to doc.text, which
  // where reads later.
  doc.text.assign(text);
  std::size_t read = 0;
  DomBuilder builder(doc, read);
  const char* begin = doc.text.data();
  CountingIterator first(begin, &read), last(begin + doc.text.size(), nullptr);
  // The final true makes anything but white space after the value an error.
  bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
  if (!ok || builder.error()) {
    // The fallback covers a failed parse that the builder did not word itself.
    return Error{builder.error().value_or("malformed JSON")};
  }
  return doc;
}

std::string DocumentWording::at_member(std::string_view name) const {
  auto it = doc_->member_end.find(pointer_ + "/" + pointer_token(name));
  return doc_->where(it == doc_->member_end.end() ? 0 : it->second);
}

std::string DocumentWording::at_end() const {
  auto it = doc_->object_end.find(pointer_);
  // An object with no recorded end falls back to the end of the text.
  return doc_->where(it == doc_->object_end.end() ? doc_->text.size() : it->second);
}

std::string DocumentWording::missing(std::string_view name) const {
  return "missing member `" + std::string(name) + "` " + at_end();
}

std::string DocumentWording::wrong_type(std::string_view name, const json& value,
                                        std::string_view expected) const {
  return "invalid type for `" + std::string(name) + "`: " + type_phrase(value) + ", expected " +
         std::string(expected) + " " + at_member(name);
}

// The value itself is not used; only the reason and the member's place appear in the message.
std::string DocumentWording::bad_value(std::string_view name, const json&, std::string_view why) const {
  return "invalid value for `" + std::string(name) + "`: " + std::string(why) + " " + at_member(name);
}

std::optional<std::string> DocumentWording::not_an_object(const json& value) const {
  // For a document this is always a failure, and it is placed at the start of the text whatever
  // the pointer.
  return std::string("invalid type: ") + type_phrase(value) + ", expected an object " + doc_->where(0);
}

std::shared_ptr<const Wording> DocumentWording::inside(std::string_view name) const {
  // The new pointer adds the escaped name to this one, matching the keys DomBuilder wrote, so a
  // member "a/b" of the root is looked up as "/a~1b".
  return std::make_shared<DocumentWording>(*doc_, pointer_ + "/" + pointer_token(name));
}

namespace {

const json* value_at(const Document& doc, const std::string& pointer) {
  // An empty pointer is the root; any other must resolve, since json::at throws when it does not.
  return pointer.empty() ? &doc.root : &doc.root.at(json::json_pointer(pointer));
}

const json& empty_object() {
  // Being static, it gives value() a reference that outlives every reader.
  static const json kEmpty = json::object();
  return kEmpty;
}

}  // namespace

// Each reader made from a Document starts its own failure slot and, with Null::IsValue, reads a
// null optional member as the wrong type.
ObjectReader::ObjectReader(const Document& doc, std::string pointer)
    : ObjectReader(value_at(doc, pointer), std::make_shared<DocumentWording>(doc, pointer), Null::IsValue,
                   std::make_shared<std::optional<std::string>>()) {}

ObjectReader::ObjectReader(const json& value, std::shared_ptr<const Wording> wording, Null null)
    : ObjectReader(&value, std::move(wording), null, std::make_shared<std::optional<std::string>>()) {}

ObjectReader::ObjectReader(const json* value, std::shared_ptr<const Wording> wording, Null null,
                           std::shared_ptr<std::optional<std::string>> error)
    : wording_(std::move(wording)), null_(null), error_(std::move(error)) {
  if (value->is_object()) {
    object_ = value;
  } else if (auto failure = wording_->not_an_object(*value)) {
    fail(std::move(*failure));
  }
}

void ObjectReader::fail(std::string message) {
  // Only the first failure is stored; every later one is dropped, and the slot is shared with
  // nested readers.
  if (!*error_) *error_ = std::move(message);
}

const json* ObjectReader::find(std::string_view name) const {
  if (!object_) return nullptr;
  auto it = object_->find(name);
  return it == object_->end() ? nullptr : &*it;
}

const json& ObjectReader::value() const { return object_ ? *object_ : empty_object(); }

void ObjectReader::bad_value(std::string_view name, std::string_view why) {
  const json* v = find(name);
  fail(wording_->bad_value(name, v ? *v : json(), why));
}

const json* ObjectReader::member(std::string_view name, bool required) {
  // After any failure, every read returns nothing, so later reads neither overwrite the message
  // nor return values.
  if (*error_) return nullptr;
  const json* v = find(name);
  if (!v) {
    if (required) fail(wording_->missing(name));
    return nullptr;
  }
  // A null in a required member is returned here and then fails the caller's type check, except in
  // the nullable readers.
  if (v->is_null() && !required && null_ == Null::IsAbsent) return nullptr;
  return v;
}

std::optional<std::string> ObjectReader::string(std::string_view name, bool required,
                                                std::string_view expected) {
  const json* v = member(name, required);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    fail(wording_->wrong_type(name, *v, expected));
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<double> ObjectReader::number(std::string_view name, bool required) {
  const json* v = member(name, required);
  if (!v) return std::nullopt;
  if (!v->is_number()) {
    fail(wording_->wrong_type(name, *v, "a number"));
    return std::nullopt;
  }
  // Integers are converted to double, so those beyond 2^53 in size are rounded.
  return v->get<double>();
}

std::optional<bool> ObjectReader::boolean(std::string_view name, bool required) {
  const json* v = member(name, required);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    fail(wording_->wrong_type(name, *v, "a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<std::uint64_t> ObjectReader::unsigned64(std::string_view name, bool required) {
  static constexpr std::string_view kExpected = "an unsigned 64-bit integer";
  const json* v = member(name, required);
  if (!v) return std::nullopt;
  // The parser stores non-negative integers as unsigned; the signed branch below accepts a
  // non-negative signed value and words a negative one as a bad value, while 1.0 or 1e3 fall
  // through as the wrong type.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    if (v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    fail(wording_->bad_value(name, *v, "expected " + std::string(kExpected)));
    return std::nullopt;
  }
  fail(wording_->wrong_type(name, *v, kExpected));
  return std::nullopt;
}

std::optional<std::vector<std::string>> ObjectReader::string_array(std::string_view name, bool required) {
  const json* v = member(name, required);
  if (!v) return std::nullopt;
  // An empty array passes; one element that is not a string makes the whole member the wrong type.
  if (!v->is_array() || !std::all_of(v->begin(), v->end(), [](const json& e) { return e.is_string(); })) {
    fail(wording_->wrong_type(name, *v, "an array of strings"));
    return std::nullopt;
  }
  return v->get<std::vector<std::string>>();
}

std::optional<ObjectReader> ObjectReader::object(std::string_view name, bool required,
                                                 std::string_view expected) {
  const json* v = member(name, required);
  if (!v) return std::nullopt;
  if (!v->is_object()) {
    fail(wording_->wrong_type(name, *v, expected));
    return std::nullopt;
  }
  // The nested reader shares the null rule and the failure slot, so a failure inside it also shows
  // in this reader's error().
  return ObjectReader(v, wording_->inside(name), null_, error_);
}

std::optional<std::optional<double>> ObjectReader::nullable_number(std::string_view name, bool required) {
  const json* v = member(name, required);
  // With no value, an already-recorded failure (including a missing required member) gives
  // nothing, while an absent optional member gives an engaged empty value.
  if (!v) return *error_ ? std::nullopt : std::optional<std::optional<double>>(std::optional<double>());
  if (v->is_null()) return std::optional<double>();
  if (!v->is_number()) {
    fail(wording_->wrong_type(name, *v, "a number or null"));
    return std::nullopt;
  }
  return std::optional<double>(v->get<double>());
}

std::optional<std::optional<std::string>> ObjectReader::nullable_string(std::string_view name, bool required,
                                                                        std::string_view expected) {
  const json* v = member(name, required);
  if (!v)
    return *error_ ? std::nullopt : std::optional<std::optional<std::string>>(std::optional<std::string>());
  if (v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) {
    fail(wording_->wrong_type(name, *v, expected));
    return std::nullopt;
  }
  return std::optional<std::string>(v->get<std::string>());
}

}  // namespace quorvale::json
