#pragma once
// The window's latest navigations, in the order WebKit asks about them: what later questions
// about one of them need once WebKit has moved on. A download names only the address it fetches,
// and a failed load only the address that failed; which action of the player started the
// navigation, and whether loading its address again repeats it, are known only while its policy
// is decided. The one hook that decides notes every navigation here first.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "policy/core/player_actions.hpp"

namespace quorvale::policy {

// One navigation action of the window's view (sub-frames' too: WebKit does not say which frame an
// action is for), or one request for a new window, which never loads in the view itself.
struct NavigationNote {
  std::string url;     // the request's address, byte for byte
  std::string method;  // its HTTP method
  // The action of the player it belongs to; none when WebKit does not flag it as the player's.
  std::optional<PlayerActions::Id> action;
  bool new_window = false;
};

class NavigationJournal {
 public:
  void note(NavigationNote navigation);

  // The HTTP method of the latest navigation to `url` that loads in the view, "GET" when none is
  // noted.
  std::string method_of(std::string_view url) const;

  // The action of the player that started the latest navigation to `url` not yet taken, if any;
  // that navigation is then taken, so one navigation gives its action once.
  std::optional<PlayerActions::Id> take_player_action(std::string_view url);

 private:
  struct Entry {
    NavigationNote navigation;
    bool taken = false;
  };
  // The latest few are enough: a download begins, and a load fails, right after the navigation
  // that led to it.
  static constexpr std::size_t kRemembered = 16;
  std::deque<Entry> entries_;
};

}  // namespace quorvale::policy
