#pragma once
// Downloads happen only when the player asked for one. A page can start a download without any
// click (a script or a meta refresh that navigates to an attachment, an <a download> clicked by
// script), and WebKit would write it to the Downloads folder unasked. So a download is let
// through to the save dialog only when the navigation that led to it was the player's (as the
// navigation journal noted it), and that action has not given a save dialog yet: one key press
// that clicks three download links asks once.

#include <string>
#include <string_view>

#include "policy/core/navigation_journal.hpp"
#include "policy/core/player_actions.hpp"

namespace quorvale::policy {

// Whether the download of `url` may ask the player where to save it: its navigation (the latest
// to `url` not taken yet, which it takes) was the player's, and that action gives its one save
// dialog now.
bool may_ask_to_save(NavigationJournal& navigations, PlayerActions& actions, std::string_view url);

// The file name to offer in the save dialog: the last path segment of WebKit's suggestion, never
// a hidden file, a folder reference or empty ("download" then).
std::string offered_file_name(std::string_view suggested);

}  // namespace quorvale::policy
