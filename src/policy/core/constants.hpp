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

}  // namespace quorvale::policy
