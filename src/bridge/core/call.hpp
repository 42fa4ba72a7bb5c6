#pragma once
// One page-bridge call from arrival to dispatch: the access rules first, then the command's
// arguments. The transport hands over what it knows and dispatches only an accepted call; the
// error message of a refused or malformed call is the text the page's promise rejects with.

#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/core/access_rules.hpp"
#include "bridge/core/commands.hpp"
#include "lib/result.hpp"

namespace quorvale::bridge {

struct Call {
  Command command;
  CommandArgs args;
};

// `page_url` must be the calling document's address as the shell's side of the bridge saw it.
Result<Call> accept_call(const AccessRules& rules, std::string_view command, std::string_view window_label,
                         std::string_view page_url, const nlohmann::json& args);

}  // namespace quorvale::bridge
