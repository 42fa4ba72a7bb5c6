#pragma once
// A JSON reader for documents whose members must be unique: nlohmann's DOM silently keeps
// the last of two equal keys, which would let a duplicated member slip through unnoticed.
// Every error names what went wrong together with the line and column (1-based) where it was
// found, so that a broken compiled-in document points at its own fault.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/result.hpp"

namespace quorvale::json {

struct Document {
  nlohmann::json root;
  std::string text;
  // JSON pointer of a member -> offset just after its key; of an object -> offset of its end.
  std::unordered_map<std::string, std::size_t> member_end;
  std::unordered_map<std::string, std::size_t> object_end;

  std::string where(std::size_t offset) const;  // "at line L column C"
};

// A member name as one token of a JSON pointer ("~" and "/" escaped), as Document's maps key them.
std::string pointer_token(std::string_view name);

// "a string", "a number", "null"...: the type of a value in an error description.
const char* type_phrase(const nlohmann::json& v);

// The deepest nesting of arrays and objects accepted; our documents need a handful of levels.
inline constexpr std::size_t kMaxNesting = 64;

// Parses one JSON value (RFC 8259); text after it other than white space is an error, and so
// is an object that holds the same member name twice, and so is nesting beyond kMaxNesting.
Result<Document> parse_strict(std::string_view text);

// How a reader words its failures. Every reader of JSON members keeps the same rules (exact,
// case-sensitive names, each value's type checked, the first failure kept); what it tells its
// audience differs: a document's line and column, a page-bridge command's fixed texts.
class Wording {
 public:
  virtual ~Wording() = default;
  virtual std::string missing(std::string_view name) const = 0;
  virtual std::string wrong_type(std::string_view name, const nlohmann::json& value,
                                 std::string_view expected) const = 0;
  virtual std::string bad_value(std::string_view name, const nlohmann::json& value,
                                std::string_view why) const = 0;
  // The failure of a value that is not an object at all, or none when such a value is read
  // as an object without members.
  virtual std::optional<std::string> not_an_object(const nlohmann::json& value) const = 0;
  // The wording inside the object member `name`.
  virtual std::shared_ptr<const Wording> inside(std::string_view name) const = 0;
};

// A Document's wording: "missing member `x` at line L column C" (the end of the object),
// "invalid type for `x`: a number, expected a string at ..." and "invalid value for `x`: <why>
// at ..." (just after the member's key).
class DocumentWording final : public Wording {
 public:
  DocumentWording(const Document& doc, std::string pointer) : doc_(&doc), pointer_(std::move(pointer)) {}

  std::string missing(std::string_view name) const override;
  std::string wrong_type(std::string_view name, const nlohmann::json& value,
                         std::string_view expected) const override;
  std::string bad_value(std::string_view name, const nlohmann::json& value,
                        std::string_view why) const override;
  std::optional<std::string> not_an_object(const nlohmann::json& value) const override;
  std::shared_ptr<const Wording> inside(std::string_view name) const override;

  std::string at_member(std::string_view name) const;  // just after the member's key
  std::string at_end() const;                          // the end of the object

 private:
  const Document* doc_;
  std::string pointer_;
};

// Reads the members of one JSON object with exact, case-sensitive names, checking each value's
// type. Unknown members are left alone. The first failure is kept; later reads return empty
// values so that a decoder can read every member and look at error() once.
class ObjectReader {
 public:
  // Optional members given as null: a value of the wrong type, or the same as absent.
  enum class Null { IsValue, IsAbsent };

  ObjectReader(const Document& doc, std::string pointer);  // pointer "" is the root
  ObjectReader(const nlohmann::json& value, std::shared_ptr<const Wording> wording,
               Null null = Null::IsValue);

  std::optional<std::string> string(std::string_view name, bool required = true,
                                    std::string_view expected = "a string");
  std::optional<double> number(std::string_view name, bool required = true);
  std::optional<bool> boolean(std::string_view name, bool required = true);
  // Only JSON integers qualify: a number written with a fraction or an exponent is a float to
  // the parser, and so is an integer too large for 64 bits. A negative one is a bad value.
  std::optional<std::uint64_t> unsigned64(std::string_view name, bool required = true);
  std::optional<std::vector<std::string>> string_array(std::string_view name, bool required = true);
  // Moves into a nested object member; the returned reader shares the first-failure rule.
  std::optional<ObjectReader> object(std::string_view name, bool required = true,
                                     std::string_view expected = "an object");
  // Members that may be null: absent (when not required) and null both give an engaged outer
  // optional holding an empty inner one.
  std::optional<std::optional<double>> nullable_number(std::string_view name, bool required = true);
  std::optional<std::optional<std::string>> nullable_string(std::string_view name, bool required = true,
                                                            std::string_view expected = "a string or null");

  // The member as it is, without a check; none when absent or when this is not an object.
  const nlohmann::json* find(std::string_view name) const;
  // The object itself (an empty one when the value was not an object).
  const nlohmann::json& value() const;
  // Records a failure of the decoder's own rules about a member's value (the first failure wins).
  void bad_value(std::string_view name, std::string_view why);

  const std::optional<std::string>& error() const { return *error_; }

 private:
  ObjectReader(const nlohmann::json* value, std::shared_ptr<const Wording> wording, Null null,
               std::shared_ptr<std::optional<std::string>> error);
  const nlohmann::json* member(std::string_view name, bool required);
  void fail(std::string message);

  const nlohmann::json* object_ = nullptr;
  std::shared_ptr<const Wording> wording_;
  Null null_;
  std::shared_ptr<std::optional<std::string>> error_;
};

}  // namespace quorvale::json
