#pragma once
#include <string>

namespace quorvale::shell {

// Hands the URL to the desktop's default handler for its scheme (the default browser for web
// addresses). The outcome is not looked at: with no handler nothing happens.
void open_with_default_handler(const std::string& url);

}  // namespace quorvale::shell
