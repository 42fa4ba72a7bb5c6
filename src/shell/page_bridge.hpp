#pragma once
// The page bridge's transport: `window.__desk.invoke(command, args)` in the top document of the
// main web view, answered by native code with a JSON result or an error text.
//
// The calling page's URL must come from a source the page cannot forge. The message handler
// therefore exists only in an isolated script world, whose own script reads `location.href`
// itself and forwards the page's request; the page's main world talks to that script through
// DOM events carrying JSON strings. Both scripts go into the top frame only, so frames inside a
// page get no bridge.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvale::shell {

// The isolated script world of the bridge's own script, which every top document has; the shell
// may read a page from there too (MainWindow::read_page).
inline constexpr const char* kBridgeWorld = "quorvale-bridge";

struct BridgeCall {
  std::string command;
  std::string args_json;  // the page's argument object as JSON text; untrusted
  std::string page_url;   // location.href of the calling document, read in the isolated world
};

struct BridgeAnswer {
  bool ok = true;
  std::string value;  // JSON text when ok, the error text otherwise
  static BridgeAnswer resolve(std::string json) { return {true, std::move(json)}; }
  static BridgeAnswer reject(std::string text) { return {false, std::move(text)}; }
};

using BridgeHandler = std::function<BridgeAnswer(const BridgeCall&)>;

// Installs both scripts and the handler on `content`; call before any page loads. Scripts
// added to `content` after this one run after the bridge exists.
void install_page_bridge(WebKitUserContentManager* content, BridgeHandler handler);

// Runs `source` at the start of every top-frame document, in the page's own world, or in the
// named isolated `world`.
void add_top_frame_script(WebKitUserContentManager* content, const char* source, const char* world = nullptr);

}  // namespace quorvale::shell
