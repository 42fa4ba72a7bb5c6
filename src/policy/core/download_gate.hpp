#pragma once
// Downloads happen only when the player asked for one. A page can start a download without any
// click (a script or a meta refresh that navigates to an attachment, an <a download> clicked by
// script), and WebKit would write it to the Downloads folder unasked. So the navigation hook
// notes whether each navigation was started by the player's click, and a download is let
// through to the save dialog only when the navigation that led to it was.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quorvale::policy {

class DownloadGate {
 public:
  // Every navigation action of the window's view, in the order WebKit asks about them.
  void note_navigation(std::string_view url, bool user_gesture);

  // True when the latest navigation to `url` (the download's request, byte for byte) was started
  // by a click; that navigation is then used up, so one click gives one download.
  bool started_by_player(std::string_view url);

 private:
  struct Noted {
    std::string url;
    bool user_gesture;
  };
  // The latest few are enough: a download begins right after the navigation that led to it.
  static constexpr std::size_t kRemembered = 16;
  std::deque<Noted> recent_;
};

// The file name to offer in the save dialog: the last path segment of WebKit's suggestion, never
// a hidden file, a folder reference or empty ("download" then).
std::string offered_file_name(std::string_view suggested);

}  // namespace quorvale::policy
