#pragma once
#include <webkit2/webkit2.h>

#include <string>

#include "shell/gobj.hpp"

namespace quorvale::shell {

// A web context whose cookies, local storage and caches live on disk under the user's data and
// cache directories, so a player stays signed in and the game keeps its settings across starts.
// The built-in pages are served on it.
GObjectPtr<WebKitWebContext> create_web_context(const std::string& identifier, GResource* pages,
                                                const std::string& csp);

}  // namespace quorvale::shell
