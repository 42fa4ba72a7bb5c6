#include "bridge/core/call.hpp"

namespace quorvale::bridge {

Result<Call> accept_call(const AccessRules& rules, std::string_view command, std::string_view window_label,
                         std::string_view page_url, const nlohmann::json& args) {
  if (auto access = rules.check(command, window_label, classify_page(page_url)); !access)
    return access.error();
  // The rules grant only the table's names, so an allowed name is always found.
  auto cmd = find_command(command);
  if (!cmd) return Error{"unknown command"};
  auto decoded = decode_args(*cmd, args);
  if (!decoded) return decoded.error();
  return Call{*cmd, std::move(decoded).value()};
}

}  // namespace quorvale::bridge
