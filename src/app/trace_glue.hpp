#pragma once
// QUORVALE_TRACE=1: the start-up milestones that the window and its built-in pages pass, on
// standard error (lib/trace.hpp), so that where the time to the game goes can be measured.

#include <webkit2/webkit2.h>

#include <string_view>

namespace quorvale {

// The built-in pages' own performance marks, through a message handler on `content`.
void trace_page_marks(WebKitUserContentManager* content);

// The view's loads: the launcher's, then the game's (navigation started, committed, loaded).
void trace_loads(WebKitWebView* view);

// A built-in file served (its path on the scheme): the launcher's page, script and logo.
void trace_served(std::string_view path);

}  // namespace quorvale
