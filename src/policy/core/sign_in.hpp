#pragma once
// Which servers that ask for a user name and password (HTTP authentication) may ask the player.

#include <string_view>

#include "lib/config.hpp"

namespace quorvale::policy {

// A proxy may: it is the player's own network, and without an answer nothing loads. A server
// whose pages load in the window (the game's hosts, the sign-in pages) may. Any other server,
// a frame or a resource of another site inside a game page, is refused, so that no other site
// can ask for a password over the game. `host` is as the engine reports it (an IPv6 address
// without brackets).
bool may_ask_for_password(const AppCfg& cfg, std::string_view host, bool proxy);

}  // namespace quorvale::policy
