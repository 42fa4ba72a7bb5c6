#pragma once
// Downloads happen only when the player asked for one. A page can start a download without any
// click (a script or a meta refresh that navigates to an attachment, an <a download> clicked by
// script), and WebKit would write it to the Downloads folder unasked. So the navigation hook
// notes which action of the player, if any, started each navigation, and a download is let
// through to the save dialog only when the navigation that led to it was the player's, and that
// action has not given a save dialog yet: one key press that clicks three download links asks
// once.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "policy/core/player_actions.hpp"

namespace quorvale::policy {

class DownloadGate {
 public:
  // Every navigation action of the window's view, in the order WebKit asks about them, with the
  // action of the player it belongs to (none when WebKit does not flag it as the player's).
  void note_navigation(std::string_view url, std::optional<PlayerActions::Id> action);

  // The action of the player that started the latest navigation to `url` (the download's
  // request, byte for byte), if any; that navigation is then used up.
  std::optional<PlayerActions::Id> started_by_player(std::string_view url);

 private:
  struct Noted {
    std::string url;
    std::optional<PlayerActions::Id> action;
  };
  // The latest few are enough: a download begins right after the navigation that led to it.
  static constexpr std::size_t kRemembered = 16;
  std::deque<Noted> recent_;
};

// Whether the download of `url` may ask the player where to save it: its navigation was the
// player's, and that action gives its one save dialog now.
bool may_ask_to_save(DownloadGate& gate, PlayerActions& actions, std::string_view url);

// The file name to offer in the save dialog: the last path segment of WebKit's suggestion, never
// a hidden file, a folder reference or empty ("download" then).
std::string offered_file_name(std::string_view suggested);

}  // namespace quorvale::policy
