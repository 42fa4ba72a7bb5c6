/*
 * Keeps the last kRemembered navigations, oldest first, for lookups by exact URL text. note
 * appends one and evicts the oldest, method_of reads the newest match that loads in the view, and
 * take_player_action uses up the newest untaken match.
 */
#include "policy/core/navigation_journal.hpp"

#include <algorithm>
#include <utility>

namespace quorvale::policy {

void NavigationJournal::note(NavigationNote navigation) {
  entries_.push_back({std::move(navigation)});
  if (entries_.size() > kRemembered) entries_.pop_front();
}

std::string NavigationJournal::method_of(std::string_view url) const {
  const auto latest = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& e) {
    return !e.navigation.new_window && e.navigation.url == url;
  });
  return latest == entries_.rend() ? "GET" : latest->navigation.method;
}

std::optional<PlayerActions::Id> NavigationJournal::take_player_action(std::string_view url) {
  const auto latest = std::find_if(entries_.rbegin(), entries_.rend(),
                                   [&](const Entry& e) { return !e.taken && e.navigation.url == url; });
  // A match without an action is not marked taken, so a later call for the same URL finds it again
  // and returns none.
  if (latest == entries_.rend() || !latest->navigation.action) return std::nullopt;
  latest->taken = true;
  return latest->navigation.action;
}

}  // namespace quorvale::policy
