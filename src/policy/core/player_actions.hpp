#pragma once
// What counts as one action of the player. WebKit flags every navigation that a page starts
// while it handles a trusted key or click (and for a moment after), however many the handler
// starts, so its flag alone lets one key press open any number of tabs and save dialogs. The
// window counts the presses that reach the page itself, where no page can add one, and each
// press gives one browser tab and one save dialog, as a browser gives one pop-up per activation.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "policy/core/open_gate.hpp"

namespace quorvale::policy {

// What an action of the player may be spent on, once each.
enum class Use { BrowserTab, SaveDialog };

class PlayerActions {
 public:
  using Clock = ExternalOpenGate::Clock;
  using TimePoint = ExternalOpenGate::TimePoint;
  using Id = std::uint64_t;

  explicit PlayerActions(Clock clock = &std::chrono::steady_clock::now);

  PlayerActions(const PlayerActions&) = delete;
  PlayerActions& operator=(const PlayerActions&) = delete;

  // A key, mouse button or finger went down on the page: a new action, which takes the place of
  // the previous one. Its release is part of the same action.
  void pressed();

  // The action that a navigation WebKit flags as the player's belongs to: the latest press while
  // it is recent, else none. A press whose handling starts two navigations gives both the same.
  std::optional<Id> current() const;

  // Whether `action` may still be spent on `use`, and spending it: true once per action and use.
  bool unspent(Id action, Use use) const;
  bool spend(Id action, Use use);

 private:
  struct Spent {
    std::deque<Id> ids;  // the latest actions spent, oldest first
    Id forgotten = 0;    // every action up to this one counts as spent
  };
  Spent& spent(Use use) { return use == Use::BrowserTab ? tabs_ : dialogs_; }
  const Spent& spent(Use use) const { return use == Use::BrowserTab ? tabs_ : dialogs_; }

  // The few latest are enough: a save dialog is asked for right after the navigation it follows.
  static constexpr std::size_t kRemembered = 16;

  Clock clock_;
  // No lock: presses and the hooks that spend them all arrive on the main thread.
  Id latest_ = 0;  // 0: no press yet
  TimePoint pressed_at_{};
  Spent tabs_, dialogs_;
};

}  // namespace quorvale::policy
