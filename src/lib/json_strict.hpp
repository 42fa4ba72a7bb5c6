#pragma once
// A JSON reader for documents whose members must be unique: nlohmann's DOM silently keeps
// the last of two equal keys, which would let a duplicated member slip through unnoticed.
// Every error names what went wrong together with the line and column (1-based) where it was
// found, so that a broken compiled-in document points at its own fault.

#include <cstddef>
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

// Reads the members of one object of a Document with exact, case-sensitive names, checking
// each value's type. Unknown members are left alone. The first failure is kept; later reads
// return empty values so that a decoder can read every member and look at error() once.
class ObjectReader {
 public:
  ObjectReader(const Document& doc, std::string pointer);  // pointer "" is the root

  std::optional<std::string> string(std::string_view name, bool required = true);
  std::optional<double> number(std::string_view name, bool required = true);
  std::optional<bool> boolean(std::string_view name, bool required = true);
  std::optional<std::vector<std::string>> string_array(std::string_view name, bool required = true);
  // Moves into a nested object member; the returned reader shares the first-failure rule.
  std::optional<ObjectReader> object(std::string_view name, bool required = true);
  // A member that may be a number or null; absent and null both give an engaged outer
  // optional holding an empty inner one.
  std::optional<std::optional<double>> nullable_number(std::string_view name, bool required = true);

  const std::optional<std::string>& error() const { return *error_; }

 private:
  ObjectReader(const Document& doc, std::string pointer, std::shared_ptr<std::optional<std::string>> error);
  const nlohmann::json* member(std::string_view name, bool required);
  void fail_type(std::string_view name, const nlohmann::json& v, std::string_view expected);

  const Document* doc_;
  std::string pointer_;
  const nlohmann::json* object_ = nullptr;
  std::shared_ptr<std::optional<std::string>> error_;
};

}  // namespace quorvale::json
