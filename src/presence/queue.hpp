#pragma once
// An unbounded first-in first-out queue of activity records: many senders, one receiver.
// Sending never blocks and never fails visibly. The receiver learns that the queue is closed
// once every sender is gone and nothing is left to take; records sent after the receiver is
// gone are dropped, so a missing worker cannot make the queue grow.

#include <memory>
#include <optional>

#include "presence/activity.hpp"

namespace quorvale::presence {

namespace detail {
struct QueueState;
}

class ActivitySender {
 public:
  ActivitySender(const ActivitySender& other);
  ActivitySender& operator=(const ActivitySender& other);
  ActivitySender(ActivitySender&& other) noexcept = default;
  ActivitySender& operator=(ActivitySender&& other) noexcept;
  ~ActivitySender();

  void send(PresenceActivity record) const;

 private:
  friend struct QueuePair;
  explicit ActivitySender(std::shared_ptr<detail::QueueState> state);
  void release();
  std::shared_ptr<detail::QueueState> state_;
};

enum class RecvStatus { Got, Empty, Closed };

struct Received {
  RecvStatus status;
  std::optional<PresenceActivity> record;  // set when status is Got
};

class ActivityReceiver {
 public:
  ActivityReceiver(ActivityReceiver&& other) noexcept = default;
  ActivityReceiver& operator=(ActivityReceiver&& other) noexcept;
  ActivityReceiver(const ActivityReceiver&) = delete;
  ActivityReceiver& operator=(const ActivityReceiver&) = delete;
  ~ActivityReceiver();

  // Takes the oldest waiting record, if any; never waits.
  Received try_recv();

 private:
  friend struct QueuePair;
  explicit ActivityReceiver(std::shared_ptr<detail::QueueState> state);
  void release();
  std::shared_ptr<detail::QueueState> state_;
};

struct QueuePair {
  ActivitySender sender;
  ActivityReceiver receiver;

  static QueuePair make();
};

}  // namespace quorvale::presence
