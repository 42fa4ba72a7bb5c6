/*
 * Puts the trouble page in place of the game when the window's web process ends, or in place of a
 * web page that failed to load. attach hooks both window callbacks, and each path ends in show,
 * which navigates to a URL ticketed by tickets_, so that admit and refuses pass only pages the
 * shell issued. On a crash, CrashRecovery decides whether to switch to safe rendering and whether
 * to reload by itself after a delay. A failed web load is classified, noted in FailedLoadWatch so
 * that page_loading can log the recovery, and then replaced.
 */
#include "app/trouble.hpp"

#include <optional>
#include <utility>

#include "app/rendering.hpp"
#include "lib/c_boundary.hpp"
#include "lib/log_file.hpp"
#include "lib/origin.hpp"

namespace quorvale {

void TroublePage::attach(shell::MainWindow& window, const Desk& desk, Rendering& rendering,
                         const policy::NavigationJournal& navigations, std::function<void()> reload_game) {
  window_ = &window;
  desk_ = &desk;
  rendering_ = &rendering;
  navigations_ = &navigations;
  reload_game_ = std::move(reload_game);
  // Both lambdas capture this, so the TroublePage must not move or die while the window can still
  // call them.
  window.on_web_process_ended = [this](bool memory_limit) { web_process_ended(memory_limit); };
  window.on_load_failed = [this](const shell::MainWindow::LoadFailure& f) { return load_failed(f); };
}

void TroublePage::page_loading(const std::string& uri) {
  // A failed load's trouble page goes to a web address only once its server answers again.
  if (failed_load_.back_on(uri)) log_note("back after a failed load: " + address_for_log(uri));
}

void TroublePage::show(const std::string& url) { window_->navigate(tickets_.issue(url)); }

void TroublePage::web_process_ended(bool memory_limit) {
  const auto d = recovery_.on_crash(CrashRecovery::Clock::now(), *rendering_);
  log_note(memory_limit ? "the web process ended at its memory limit" : "the web process ended unexpectedly");
  if (d.switch_to_safe) render_safely_from_now(*rendering_, *window_);
  // A pending reload is removed before a new one is armed, so that two quick crashes leave at most
  // one timer.
  if (reload_) g_source_remove(std::exchange(reload_, 0));
  show(trouble_page_url(desk_->state.copy().lang, Trouble::Crashed));
  if (!d.reload) {
    log_note("crash recovery: waiting for the player to reload");
    return;
  }
  log_note("crash recovery: reloading the game");
  reload_ = g_timeout_add(
      static_cast<guint>(kAutomaticReloadDelay.count()),
      [](gpointer data) -> gboolean {
        at_c_boundary("the automatic reload", [&] {
          auto& page = *static_cast<TroublePage*>(data);
          // Cleared first, so that a later crash does not try to remove a source that has already
          // fired. The reload is skipped when the window is gone.
          page.reload_ = 0;
          if (page.window_->alive()) page.reload_game_();
        });
        // The timer is one-shot.
        return G_SOURCE_REMOVE;
      },
      this);
}

// Failures of the built-in pages are left to WebKit, so that the trouble page never stands in
// for itself.
bool TroublePage::load_failed(const shell::MainWindow::LoadFailure& f) {
  if (!is_web_address(f.uri)) return false;
  const std::optional<Trouble> trouble = classify_load_failure(f.domain, f.code, f.certificate);
  if (!trouble) return false;
  log_note("page load failed (" + std::string(trouble_name(*trouble)) + "): " + address_for_log(f.uri));
  failed_load_.failed();
  // The last argument is true only when the journal recorded the failed URL as a GET, so the
  // trouble page offers to load again only requests that are safe to repeat.
  show(trouble_page_url(desk_->state.copy().lang, *trouble, f.uri, navigations_->method_of(f.uri) == "GET"));
  return true;
}

}  // namespace quorvale
