#pragma once
// Fixed names that decide what the main window may show.

#include <chrono>
#include <string_view>

namespace quorvale::policy {

// The launcher page is served from this scheme and host ("quorvale://localhost/index.html");
// the same origin can also appear as the host-name alias over http or https.
inline constexpr std::string_view kAssetScheme = "quorvale";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetHostAlias = "quorvale.localhost";

// Repeats of the same outside URL within this span open no further browser tab.
inline constexpr std::chrono::nanoseconds kExternalOpenWindow{800'000'000};

}  // namespace quorvale::policy
