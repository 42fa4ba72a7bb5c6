#pragma once
// Fixed names that decide what the main window may show.

#include <chrono>
#include <string_view>

namespace quorvale::policy {

// Repeats of the same outside URL within this span open no further browser tab.
inline constexpr std::chrono::nanoseconds kExternalOpenWindow{800'000'000};

}  // namespace quorvale::policy
