#include "policy/core/player_actions.hpp"

#include <algorithm>
#include <utility>

#include "policy/core/constants.hpp"

namespace quorvale::policy {

PlayerActions::PlayerActions(Clock clock) : clock_(std::move(clock)) {}

void PlayerActions::pressed() {
  ++latest_;
  pressed_at_ = clock_();
}

std::optional<PlayerActions::Id> PlayerActions::current() const {
  if (latest_ == 0) return std::nullopt;
  const auto now = clock_();
  // A clock that went back proves nothing about the press's age: it counts as recent.
  if (now >= pressed_at_ && now - pressed_at_ >= kPlayerActionSpan) return std::nullopt;
  return latest_;
}

bool PlayerActions::unspent(Id action, Use use) const {
  const Spent& s = spent(use);
  return action > s.forgotten && std::find(s.ids.begin(), s.ids.end(), action) == s.ids.end();
}

bool PlayerActions::spend(Id action, Use use) {
  if (!unspent(action, use)) return false;
  Spent& s = spent(use);
  s.ids.push_back(action);
  if (s.ids.size() > kRemembered) {
    // An action this old is not remembered as unspent either.
    s.forgotten = std::max(s.forgotten, s.ids.front());
    s.ids.pop_front();
  }
  return true;
}

}  // namespace quorvale::policy
