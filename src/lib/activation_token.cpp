/*
 * Validates activation tokens and returns the first valid one from the environment, read through a
 * lookup the caller supplies.
 */
#include "lib/activation_token.hpp"

namespace quorvale {

bool valid_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationTokenBytes) return false;
  for (unsigned char c : token) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string activation_token_from_env(const std::function<std::optional<std::string>(const char*)>& env) {
  // An invalid Wayland token falls through to the X11 one rather than ending the search.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (auto v = env(name); v && valid_activation_token(*v)) return *v;
  }
  return {};
}

}  // namespace quorvale
