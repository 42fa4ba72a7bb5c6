#pragma once
#include <string>

#include "lib/host_env.hpp"

namespace quorvale::shell {

// Hands the URL to the desktop's default handler for its scheme (the default browser for web
// addresses), in the player's environment and working folder (`host`), never in the AppDir's.
// The outcome is not looked at: with no handler nothing happens.
void open_with_default_handler(const std::string& url, const HostEnvironment& host);

}  // namespace quorvale::shell
