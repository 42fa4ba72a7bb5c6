#include "page/glue_script.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/origin.hpp"
#include "page_scripts.hpp"

namespace quorvale {
namespace {

// The file's first two statements, which declare the script's parameters; build_glue_script
// writes them again with their values.
constexpr std::string_view kParameters =
    "(function () {\n"
    "  var H = [], TOK = \"\", PROBE = false, PMS = 0;\n"
    "  var LS = \"\", LH = \"\";\n";
static_assert(embedded::kGlueScript.starts_with(kParameters), "web/glue.js begins with its parameters");

std::string literal(const nlohmann::json& value) {
  // Configuration strings are valid UTF-8; should one not be, a replacement character is
  // better than a script that fails to build.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string build_glue_script(std::span<const std::string> hosts, const std::string& token, bool probe,
                              std::uint64_t probe_ms) {
  std::string out = "(function () {\n  var H = ";
  out += literal(nlohmann::json(std::vector<std::string>(hosts.begin(), hosts.end())));
  out += ", TOK = ";
  out += literal(nlohmann::json(token));
  out += ", PROBE = ";
  out += probe ? "true" : "false";
  out += ", PMS = ";
  out += std::to_string(probe_ms);
  out += ";\n  var LS = ";
  out += literal(nlohmann::json(std::string(kLauncherScheme)));
  out += ", LH = ";
  out += literal(nlohmann::json(std::string(kLauncherHost)));
  out += ";\n";
  out += embedded::kGlueScript.substr(kParameters.size());
  return out;
}

}  // namespace quorvale
