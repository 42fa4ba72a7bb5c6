#pragma once
// The activation token: what a launcher gives a program it starts so that the window system
// lets that program raise a window. Compositors that prevent focus stealing (GNOME, KDE) raise
// a window only for a request that carries one. A second instance has no window to raise, so
// it hands its token to the running instance, which presents its window with it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvale {

// Longer tokens than any launcher makes are refused rather than passed on.
inline constexpr std::size_t kMaxActivationTokenBytes = 1024;

// A token worth passing on: non-empty, at most kMaxActivationTokenBytes, printable ASCII only.
// Tokens are opaque strings that launchers and compositors make from ASCII; anything else is
// not one and must not reach a window property or a Wayland request.
bool valid_activation_token(std::string_view token);

// XDG_ACTIVATION_TOKEN (Wayland's), else DESKTOP_STARTUP_ID (X11's startup notification), the
// first that holds a valid token; empty when neither does.
std::string activation_token_from_env(const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace quorvale
