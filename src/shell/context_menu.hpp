#pragma once
// The web view's context menu, cut down to the items the caller keeps. The caller decides which
// of the engine's items stay and with which label; this only reads the engine's menu and builds
// the one that is shown. A page that handles `contextmenu` itself never reaches this.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorvale::shell {

struct EngineMenuItem {
  WebKitContextMenuAction action = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  bool separator = false;
};

struct KeptMenuItem {
  std::size_t index = 0;  // into the engine's items
  std::string label;      // empty: the engine's own (separators, words offered by the speller)
};

// The items to show, in order, for the engine's top-level items; none means no menu at all.
// Called on the main thread at every right-click, so it can follow the interface language.
using ContextMenuChoice = std::function<std::vector<KeptMenuItem>(const std::vector<EngineMenuItem>&)>;

// Lives as long as the view.
void attach_context_menu(WebKitWebView* view, ContextMenuChoice choose);

}  // namespace quorvale::shell
