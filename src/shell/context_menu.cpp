#include "shell/context_menu.hpp"

#include <utility>

#include "lib/c_boundary.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

// Rebuilds `menu` from the items kept. Returns false when nothing is left.
bool cut_down(WebKitContextMenu* menu, const ContextMenuChoice& choose) {
  std::vector<GObjectPtr<WebKitContextMenuItem>> engine;
  std::vector<EngineMenuItem> seen;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    engine.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
    seen.push_back({webkit_context_menu_item_get_stock_action(item),
                    webkit_context_menu_item_is_separator(item) != FALSE});
  }
  const std::vector<KeptMenuItem> kept = choose(seen);
  // The menu owns its items: the engine's that stay go back in, held by `engine` meanwhile.
  webkit_context_menu_remove_all(menu);
  for (const KeptMenuItem& k : kept) {
    if (k.index >= engine.size()) continue;
    WebKitContextMenuItem* item = k.label.empty() ? engine[k.index].get()
                                                  : webkit_context_menu_item_new_from_stock_action_with_label(
                                                        seen[k.index].action, k.label.c_str());
    webkit_context_menu_append(menu, item);
  }
  return webkit_context_menu_get_n_items(menu) > 0;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
  // After a failure no menu is shown: the engine's own is a browser's.
  return at_c_boundary("the web view's context-menu", TRUE,
                       [&] { return cut_down(menu, *static_cast<ContextMenuChoice*>(data)) ? FALSE : TRUE; });
}

}  // namespace

void attach_context_menu(WebKitWebView* view, ContextMenuChoice choose) {
  g_signal_connect_data(
      view, "context-menu", G_CALLBACK(on_context_menu), new ContextMenuChoice(std::move(choose)),
      [](gpointer p, GClosure*) { delete static_cast<ContextMenuChoice*>(p); }, GConnectFlags(0));
}

}  // namespace quorvale::shell
