#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_scheme.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {

// A web context whose cookies, local storage and caches live on disk under the user's data and
// cache directories, so a player stays signed in and the game keeps its settings across starts.
// The built-in pages are served on it.
//
// With `confined`, its web processes run in WebKit's bubblewrap sandbox (the caller has made sure
// that bwrap works here: WebKit aborts the program when it cannot start it); `also_readable` is
// a folder that they must see besides the system's, read-only (an AppDir's bundled files).
struct Confinement {
  bool confined = false;
  std::optional<std::string> also_readable;
};
// `on_served` hears each built-in file served, and `admit` may refuse one (register_asset_scheme).
GObjectPtr<WebKitWebContext> create_web_context(const std::string& identifier, GResource* pages,
                                                const std::string& csp, const Confinement& confinement,
                                                std::function<void(std::string_view path)> on_served = {},
                                                AdmitAsset admit = {});

// Has the network process open `count` connections to `url`'s server now, without requesting
// anything, so that the launcher's probe and then the game and its assets find them ready
// instead of paying the TCP and TLS handshakes after the launcher has loaded. `related` is the
// window's view; the connections are shared by every view of its context.
void open_connections_early(WebKitWebView* related, const std::string& url, int count);

}  // namespace quorvale::shell
