#pragma once
// The trouble page in the window (app/core/trouble.hpp): shown in place of the game when its web
// process ends, with a reload through the launcher by itself unless the game keeps failing, and
// in place of a page that could not be loaded, until the server answers again. Only the page the
// shell issued is served or loaded.

#include <glib.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/core/trouble.hpp"
#include "lib/desk.hpp"
#include "policy/core/navigation_journal.hpp"
#include "shell/main_window.hpp"

namespace quorvale {

class TroublePage {
 public:
  // For the scheme that serves the built-in pages: whether to serve the file at `path` for `uri`.
  bool admit(std::string_view path, std::string_view uri) { return tickets_.admit(path, uri); }
  // For the navigation policy: whether `url` is a trouble page that the shell did not issue.
  bool refuses(std::string_view url) const { return tickets_.refuses(url); }

  // Takes the window's ended web process and failed loads. The page speaks the language of
  // `desk`; `rendering` is given up for plain drawing when the process keeps ending early;
  // `navigations` says how a failed page was asked for, so that only a plain GET is loaded again;
  // `reload_game` goes back to the game through the launcher. All outlive the window.
  void attach(shell::MainWindow& window, const Desk& desk, Rendering& rendering,
              const policy::NavigationJournal& navigations, std::function<void()> reload_game);

  // A load of `uri` in the window started or finished.
  void page_loading(const std::string& uri);

 private:
  void web_process_ended(bool memory_limit);
  bool load_failed(const shell::MainWindow::LoadFailure& f);
  void show(const std::string& url);

  TroublePageTickets tickets_{&random_ticket};
  CrashRecovery recovery_{CrashRecovery::Clock::now()};
  FailedLoadWatch failed_load_;
  guint reload_ = 0;  // the pending automatic reload, 0 when none
  shell::MainWindow* window_ = nullptr;
  const Desk* desk_ = nullptr;
  Rendering* rendering_ = nullptr;
  const policy::NavigationJournal* navigations_ = nullptr;
  std::function<void()> reload_game_;
};

}  // namespace quorvale
