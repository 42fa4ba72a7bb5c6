#pragma once
// Fixed names that decide what the main window may show.

#include <chrono>
#include <string_view>

namespace quorvale::policy {

// Repeats of the same outside URL within this span open no further browser tab.
inline constexpr std::chrono::nanoseconds kExternalOpenWindow{800'000'000};

// Outside URLs that a top document opens by itself, with no click or key of the player behind
// it (a script, a redirect, a meta refresh), open at most one tab per this span, whatever the URL.
inline constexpr std::chrono::seconds kUnpromptedOpenWindow{5};

// How long after a press of the player a navigation that WebKit flags as the player's still
// counts as that press's: as long as a browser's transient activation lasts, so that a page busy
// for a moment still gets its opening, and a web process that claims a gesture later gets none.
inline constexpr std::chrono::seconds kPlayerActionSpan{5};

}  // namespace quorvale::policy
