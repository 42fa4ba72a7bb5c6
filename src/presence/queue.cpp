/*
 * Sender and receiver handles share one QueueState, and every access to it takes its mutex.
 * Senders keep a live count that the receiver reads to tell an empty queue from a closed one. The
 * receiver's release marks the queue dead, so later sends drop their record instead of storing it.
 */
#include "presence/queue.hpp"

#include <deque>
#include <mutex>

namespace quorvale::presence {
namespace detail {

struct QueueState {
  std::mutex mutex;
  std::deque<PresenceActivity> records;
  // Number of sender handles that still hold this state; a moved-from handle holds none and is not
  // counted.
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace detail

ActivitySender::ActivitySender(std::shared_ptr<detail::QueueState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

ActivitySender::ActivitySender(const ActivitySender& other) : state_(other.state_) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

ActivitySender& ActivitySender::operator=(const ActivitySender& other) {
  if (this != &other) {
    // The copy adds one to the count on other's state. Moving it in then releases this handle's
    // old count, and the emptied copy's destructor releases nothing.
    ActivitySender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ActivitySender& ActivitySender::operator=(ActivitySender&& other) noexcept {
  if (this != &other) {
    // The moved-from handle is left with a null state, so its destructor does not release a second
    // time.
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

ActivitySender::~ActivitySender() { release(); }

void ActivitySender::release() {
  // A moved-from handle owns no count.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  --state_->senders;
}

void ActivitySender::send(PresenceActivity record) const {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (!state_->receiver_alive) return;
  state_->records.push_back(std::move(record));
}

ActivityReceiver::ActivityReceiver(std::shared_ptr<detail::QueueState> state) : state_(std::move(state)) {}

ActivityReceiver& ActivityReceiver::operator=(ActivityReceiver&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

ActivityReceiver::~ActivityReceiver() { release(); }

void ActivityReceiver::release() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  // Pending records are freed at once, since no one will take them.
  state_->records.clear();
}

Received ActivityReceiver::try_recv() {
  if (!state_) return {RecvStatus::Closed, std::nullopt};
  std::lock_guard lock(state_->mutex);
  if (!state_->records.empty()) {
    Received r{RecvStatus::Got, std::move(state_->records.front())};
    state_->records.pop_front();
    return r;
  }
  // Records left after the last sender is gone are still delivered first; Closed comes only once
  // the queue is also empty.
  return {state_->senders == 0 ? RecvStatus::Closed : RecvStatus::Empty, std::nullopt};
}

QueuePair QueuePair::make() {
  auto state = std::make_shared<detail::QueueState>();
  return QueuePair{ActivitySender(state), ActivityReceiver(state)};
}

}  // namespace quorvale::presence
