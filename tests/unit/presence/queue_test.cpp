/*
 * Tests the activity queue through QueuePair::make, whose sender and receiver share one channel.
 * try_recv never waits and reports Got with a record, Empty or Closed. The cases check
 * first-in-first-out order and that Closed comes only after every sender copy is destroyed and
 * pending records are drained. They also check that sender copy assignment keeps counts right,
 * that sends after the receiver is gone are dropped, and that concurrent producers lose nothing.
 */
#include "presence/queue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace quorvale::presence {
namespace {

// Only details varies, so each test tells records apart by it.
PresenceActivity rec(std::string details) {
  return PresenceActivity{std::move(details), "", "logo", 0, true};
}

TEST(ActivityQueueTest, FirstInFirstOutWithoutWaiting) {
  auto q = QueuePair::make();
  EXPECT_EQ(q.receiver.try_recv().status, RecvStatus::Empty);
  q.sender.send(rec("a"));
  q.sender.send(rec("b"));
  auto r1 = q.receiver.try_recv();
  auto r2 = q.receiver.try_recv();
  ASSERT_EQ(r1.status, RecvStatus::Got);
  ASSERT_EQ(r2.status, RecvStatus::Got);
  EXPECT_EQ(r1.record->details, "a");
  EXPECT_EQ(r2.record->details, "b");
  EXPECT_EQ(q.receiver.try_recv().status, RecvStatus::Empty);
}

TEST(ActivityQueueTest, ClosedOnlyWhenEverySenderIsGoneAndNothingWaits) {
  auto q = QueuePair::make();
  {
    ActivitySender copy = q.sender;
    ActivitySender moved = std::move(q.sender);
    copy.send(rec("last words"));
  }
  // Both copies died at the block's end and q.sender was moved from, so no sender lives, yet the
  // pending record still comes out before Closed.
  auto r = q.receiver.try_recv();
  ASSERT_EQ(r.status, RecvStatus::Got);
  EXPECT_EQ(r.record->details, "last words");
  EXPECT_EQ(q.receiver.try_recv().status, RecvStatus::Closed);
}

TEST(ActivityQueueTest, CopyAssignmentKeepsCountsRight) {
  auto a = QueuePair::make();
  auto b = QueuePair::make();
  ActivitySender s = b.sender;
  s = a.sender;  // releases b's extra sender
  // Overwriting b's own sender drops b's last count, while a now has three live senders: a.sender,
  // s and b.sender.
  b.sender = a.sender;
  EXPECT_EQ(b.receiver.try_recv().status, RecvStatus::Closed);
  EXPECT_EQ(a.receiver.try_recv().status, RecvStatus::Empty);
}

TEST(ActivityQueueTest, SendAfterReceiverIsGoneIsDropped) {
  auto q = QueuePair::make();
  ActivitySender s = q.sender;
  { ActivityReceiver gone = std::move(q.receiver); }
  for (int i = 0; i < 3; ++i) s.send(rec("nobody listens"));
  EXPECT_EQ(q.receiver.try_recv().status, RecvStatus::Closed);  // moved-from receiver
}

TEST(ActivityQueueTest, ManyProducersLoseNothing) {
  auto q = QueuePair::make();
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    // Each thread holds its own sender copy, which keeps the channel open until that thread
    // finishes.
    producers.emplace_back([s = q.sender, t] {
      for (int i = 0; i < 500; ++i) s.send(rec(std::to_string(t) + ":" + std::to_string(i)));
    });
  }
  { ActivitySender drop = std::move(q.sender); }
  // With the main sender dropped above, Closed comes only once all four threads have ended and
  // everything is drained, which ends the loop.
  std::map<int, int> next;
  int total = 0;
  for (;;) {
    auto r = q.receiver.try_recv();
    if (r.status == RecvStatus::Closed) break;
    if (r.status == RecvStatus::Empty) {
      std::this_thread::yield();
      continue;
    }
    int t = std::stoi(r.record->details);
    int i = std::stoi(r.record->details.substr(r.record->details.find(':') + 1));
    EXPECT_EQ(i, next[t]++) << "records of one producer stay in order";
    ++total;
  }
  for (auto& p : producers) p.join();
  EXPECT_EQ(total, 2000);
}

}  // namespace
}  // namespace quorvale::presence
