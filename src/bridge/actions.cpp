/*
 * Carries out the page bridge's commands, the menu bar's items and the F11 and F5 shortcuts on the
 * main window through one Actions record. build_menu rebuilds the whole GTK menu bar from the
 * core's menu model and wires each item's id back to handle_menu_item. handle_call first passes
 * the call through accept_call, which checks access and decodes arguments, then switches on the
 * command. Changes to full screen, language or start-full are saved with save_window_state and
 * followed by a menu rebuild, so that labels and check marks follow the new state.
 */
#include "bridge/actions.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bridge/core/call.hpp"
#include "bridge/core/command_effects.hpp"
#include "bridge/core/commands.hpp"
#include "bridge/core/menu.hpp"
#include "lib/c_boundary.hpp"
#include "lib/env.hpp"
#include "page/glue_script.hpp"
#include "page/probe_env.hpp"
#include "presence/activity.hpp"
#include "presence/presence.hpp"
#include "shell/gobj.hpp"

namespace quorvale::bridge {
namespace {

void on_menu_activate(GtkMenuItem* item, gpointer data) {
  at_c_boundary("a menu item", [&] {
    // The Actions record was given as handler data in render, so it must outlive the menu widgets.
    auto* act = static_cast<Actions*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qv-id"));
    if (id) handle_menu_item(*act, id);
  });
}

// Builds one entry, recursing through submenus. Separators and submenu headers return early and so
// get no sensitivity, hint or id.
GtkWidget* render(Actions& act, const MenuEntry& e) {
  GtkWidget* w = nullptr;
  switch (e.kind) {
    case MenuKind::separator:
      return gtk_separator_menu_item_new();
    case MenuKind::submenu: {
      w = gtk_menu_item_new_with_label(e.text.c_str());
      GtkWidget* menu = gtk_menu_new();
      for (const auto& child : e.children) gtk_menu_shell_append(GTK_MENU_SHELL(menu), render(act, child));
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu);
      return w;
    }
    case MenuKind::check:
      w = gtk_check_menu_item_new_with_label(e.text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), e.checked);
      break;
    case MenuKind::plain:
      w = gtk_menu_item_new_with_label(e.text.c_str());
      break;
  }
  gtk_widget_set_sensitive(w, e.enabled);
  if (!e.accelerator.empty()) {
    // Shown as a hint only: the key itself is caught by handle_accelerator, which also works
    // while the menu bar is hidden (GTK ignores accelerators of unmapped menus).
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(e.accelerator.c_str(), &key, &mods);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
    if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  if (!e.id.empty()) {
    // The widget owns its copy of the id and frees it with itself. Entries without an id are never
    // connected, so they do nothing when activated.
    g_object_set_data_full(G_OBJECT(w), "qv-id", g_strdup(e.id.c_str()), g_free);
    g_signal_connect(w, "activate", G_CALLBACK(on_menu_activate), &act);
  }
  return w;
}

}  // namespace

void toggle_full_screen(Actions& act) {
  // Toggles, then saves, then rebuilds, so that the saved state and the menu's full-screen entry
  // both reflect the new mode.
  act.window.set_fullscreen(!in_full_screen(act.window.is_fullscreen()));
  save_window_state(act.desk, act.window);
  build_menu(act);
}

void leave_full_screen(Actions& act) {
  // Does nothing outside full screen, so a repeated request never toggles back in.
  if (in_full_screen(act.window.is_fullscreen())) toggle_full_screen(act);
}

void reload_game(Actions& act) {
  // The hook is told before the navigation starts, so that the hand-over it expects is armed when
  // the launcher loads.
  if (act.launcher_loading) act.launcher_loading();
  act.window.navigate(launcher_url());
}

void build_menu(Actions& act) {
  WinState state = act.desk.state.copy();
  const bool visible = act.desk.menuVisible.copy();
  const bool full = in_full_screen(act.window.is_fullscreen());
  // The model depends on the language, the current full-screen state, the start-full preference
  // and the version, so any change to these needs a rebuild.
  auto model = build_menu_model(state.lang, full, state.startFull, act.build.version);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& entry : model) gtk_menu_shell_append(GTK_MENU_SHELL(bar), render(act, entry));
  act.window.set_menu_bar(bar);
  act.window.set_menu_bar_visible(visible);
}

void toggle_menu_bar(Actions& act) {
  // The stored flag is flipped in place through the Desk handle, and the bar follows it.
  bool& visible = *act.desk.menuVisible;
  visible = !visible;
  act.window.set_menu_bar_visible(visible);
}

void handle_menu_item(Actions& act, std::string_view id) {
  switch (bridge::handle_menu_item(id)) {
    case MenuAction::toggle_full_screen:
      toggle_full_screen(act);
      break;
    case MenuAction::reload_game:
      reload_game(act);
      break;
    case MenuAction::open_browser: {
      // The start URL is handed over in its normalised form; one that does not parse opens nothing.
      shell::GUriPtr uri(g_uri_parse(act.cfg.start.c_str(), G_URI_FLAGS_NONE, nullptr));
      if (!uri) break;
      shell::GCharPtr text(g_uri_to_string(uri.get()));
      if (act.open_external) act.open_external(text.get());
      break;
    }
    case MenuAction::toggle_start_full: {
      const std::optional<bool> is_full = act.window.is_fullscreen();
      // The decision sees the stored preference and the possibly unknown full-screen state, and
      // may also ask to enter full screen now.
      const StartFullDecision d = decide_start_full(act.desk.state->startFull, is_full);
      act.desk.state->startFull = d.startFull;
      if (d.enter_full_screen) act.window.set_fullscreen(true);
      save_window_state(act.desk, act.window);
      build_menu(act);
      break;
    }
    case MenuAction::none:
      break;
  }
}

bool handle_accelerator(Actions& act, const GdkEventKey* key) {
  // Any modifiers, as the menu's own F11 and F5 would take them.
  if (key->keyval != GDK_KEY_F11 && key->keyval != GDK_KEY_F5) return false;
  // Alt, F11, Alt released: the page saw Alt go down and up with nothing between.
  if (key->state & GDK_MOD1_MASK) act.window.evaluate_script(kKeyTakenScript);
  if (key->keyval == GDK_KEY_F11) {
    toggle_full_screen(act);
  } else {
    reload_game(act);
  }
  // Returning true consumes the key, so the page never sees F11 or F5.
  return true;
}

shell::BridgeAnswer handle_call(Actions& act, const shell::BridgeCall& call) {
  // Parsed without exceptions. Malformed JSON is discarded and replaced by an empty object, so the
  // decoders report missing keys rather than a parse error.
  nlohmann::json args = nlohmann::json::parse(call.args_json, nullptr, false);
  auto accepted = accept_call(act.rules, call.command, act.window.label(), call.page_url,
                              args.is_discarded() ? nlohmann::json::object() : args);
  if (!accepted) return shell::BridgeAnswer::reject(accepted.error().message);
  const CommandArgs& decoded = accepted->args;

  switch (accepted->command) {
    case Command::desk_boot: {
      const std::string lang = act.desk.state.copy().lang;
      // desk_boot is the only command here whose answer carries data. Every other command resolves
      // to "null".
      return shell::BridgeAnswer::resolve(boot_result_text(act.cfg.start, lang, act.build.version));
    }
    case Command::desk_lang: {
      const auto& a = std::get<DeskLangArgs>(decoded);
      const LangDecision d = decide_lang(act.desk.state->lang, a.lang);
      // When the decision does not ask to store, nothing is written, saved or rebuilt.
      if (d.store) {
        act.desk.state->lang = d.lang;
        save_window_state(act.desk, act.window);
        build_menu(act);
      }
      break;
    }
    case Command::desk_menu:
      toggle_menu_bar(act);
      break;
    case Command::desk_full:
      toggle_full_screen(act);
      break;
    case Command::desk_full_off:
      leave_full_screen(act);
      break;
    case Command::desk_reload:
      reload_game(act);
      break;
    case Command::desk_probe: {
      ProbeDecision d =
          decide_probe(std::get<DeskProbeArgs>(decoded), probe_mode_on(), env_text("QUORVALE_PROBE_QUIT"));
      if (d.report) {
        // One write, so the report is never interleaved with other output.
        std::fwrite(d.report->data(), 1, d.report->size(), stdout);
        std::fflush(stdout);
      }
      if (d.quit && act.quit) act.quit();
      break;
    }
    case Command::desk_presence: {
      const auto& a = std::get<DeskPresenceArgs>(decoded);
      // The presence configuration is parsed again from the compiled-in document on every call.
      presence::presence_post(presence::activity_from_request(a.on, a.details, a.state, a.start, a.largeImage,
                                                              presence::parse_file_cfg(act.presence_config)));
      break;
    }
  }
  return shell::BridgeAnswer::resolve("null");
}

}  // namespace quorvale::bridge
