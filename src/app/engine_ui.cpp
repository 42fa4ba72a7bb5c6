/*
 * Fits the web view's own context menu, script dialogs, file chooser and sign-in prompt to the
 * game, and turns printing away. Each label callback reads desk.state->lang when its menu or
 * dialog opens, so a change of interface language shows in the next one without attaching again.
 * The context menu callback names each engine item, lets bridge::context_menu_items choose which
 * stay and with which labels, and hands back their indexes. The callbacks keep `desk` and `cfg` by
 * reference, which is why the header asks that both outlive the view.
 */
#include "app/engine_ui.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/core/context_menu.hpp"
#include "bridge/core/engine_texts.hpp"
#include "bridge/core/texts.hpp"
#include "lib/language.hpp"
#include "policy/core/sign_in.hpp"
#include "shell/context_menu.hpp"
#include "shell/engine_requests.hpp"
#include "shell/script_dialogs.hpp"

namespace quorvale {
namespace {

using bridge::EngineMenuAction;

// The engine's names for the items that can stay; every other one is `other`.
constexpr std::array<std::pair<WebKitContextMenuAction, EngineMenuAction>, 10> kEngineActions{{
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, EngineMenuAction::cut},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, EngineMenuAction::copy},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, EngineMenuAction::paste},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, EngineMenuAction::paste_as_plain_text},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, EngineMenuAction::delete_selection},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, EngineMenuAction::select_all},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, EngineMenuAction::spelling_guess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, EngineMenuAction::no_guesses_found},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, EngineMenuAction::ignore_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, EngineMenuAction::learn_spelling},
}};

// A separator is named as such whatever action it carries; any other item goes through the ten
// pairs in order, and an action found in none of them, such as a link or image item, becomes
// `other`.
EngineMenuAction named(const shell::EngineMenuItem& item) {
  if (item.separator) return EngineMenuAction::separator;
  for (const auto& [engine, ours] : kEngineActions)
    if (engine == item.action) return ours;
  return EngineMenuAction::other;
}

// An owned copy of a text table's view, for label fields that take std::string.
std::string text(std::string_view s) { return std::string(s); }

}  // namespace

void attach_engine_ui(shell::MainWindow& window, const Desk& desk, const AppCfg& cfg) {
  WebKitWebView* view = window.web_view();
  // `actions` is built in the same order as `items`, so a position in one is the same item in the
  // other.
  shell::attach_context_menu(view, [&desk](const std::vector<shell::EngineMenuItem>& items) {
    std::vector<EngineMenuAction> actions;
    for (const auto& item : items) actions.push_back(named(item));
    std::vector<shell::KeptMenuItem> kept;
    for (const auto& shown : bridge::context_menu_items(actions, desk.state->lang))
      kept.push_back({shown.index, text(shown.label)});
    return kept;
  });
  shell::attach_script_dialogs(view, [&desk, &cfg] {
    const auto& t = in_language(desk.state->lang, bridge::kThaiScriptDialogs, bridge::kEnglishScriptDialogs);
    return shell::ScriptDialogLabels{cfg.name,      text(t.ok),  text(t.cancel), text(t.leave_question),
                                     text(t.leave), text(t.stay)};
  });
  shell::attach_file_chooser(view, [&desk] {
    const auto& t = in_language(desk.state->lang, bridge::kThaiFileChooser, bridge::kEnglishFileChooser);
    return shell::FileChooserLabels{text(t.title_one), text(t.title_many), text(t.choose), text(t.cancel)};
  });
  shell::attach_sign_in(
      view, [&desk, &cfg](const shell::SignInRequest& r) -> std::optional<shell::SignInLabels> {
        // No labels when the sign-in policy refuses a password prompt for this host or proxy.
        if (!policy::may_ask_for_password(cfg, r.host, r.proxy)) return std::nullopt;
        const auto& t = in_language(desk.state->lang, bridge::kThaiSignIn, bridge::kEnglishSignIn);
        // The host is filled into the proxy's or the site's wording, whichever applies to the
        // request.
        return shell::SignInLabels{cfg.name,        bridge::fill(r.proxy ? t.proxy : t.site, {r.host}),
                                   text(t.user),    text(t.password),
                                   text(t.sign_in), text(t.cancel)};
      });
  shell::refuse_printing(view);
}

}  // namespace quorvale
