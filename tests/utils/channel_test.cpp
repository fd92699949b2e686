/*
 * Tests the channel, the one-shot channel and the notifier across threads: delivery order, what
 * one end sees when the other goes, timeouts and wakers. Timed cases run on FakeClock, where
 * wait_for_pending confirms that the other thread is waiting before the test advances time, sends
 * or drops an end. An end is dropped by moving it into a local that dies at the closing brace. A
 * receiver used by a thread is moved into it.
 */
#include "utils/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "utils/notifier.hpp"
#include "utils/oneshot.hpp"

namespace {

using namespace std::chrono_literals;
using utils::FakeClock;
using utils::RecvError;
using utils::SendError;

TEST(Channel, DeliversEachSendersValuesInOrder) {
  auto [tx, rx] = utils::channel<int>();
  {
    // The jthreads join when this scope ends, so all 3000 values are queued before the first read.
    std::vector<std::jthread> producers;
    for (int p = 0; p < 3; ++p) {
      producers.emplace_back([p, tx = tx] {
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(p * 1000 + i));
      });
    }
  }
  // A value is sender * 1000 + index, so 2005 / 1000 picks sender 2. Starting at -1 lets sender
  // 0's first value, 0, count as an increase.
  std::vector<int> last(3, -1);
  for (int n = 0; n < 3000; ++n) {
    auto v = rx.recv();
    ASSERT_TRUE(v.has_value());
    EXPECT_GT(*v, last[*v / 1000]);
    last[*v / 1000] = *v;
  }
  // Empty rather than Closed, because the outer tx is still alive; the producers held copies.
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Empty));
}

TEST(Channel, ReceiverWaitingWakesClosedWhenTheLastSenderGoes) {
  FakeClock clock;
  auto [tx, rx] = utils::channel<int>();
  // A second sender keeps the channel open after tx goes, so the close comes from the reset below.
  auto second = std::optional(tx);
  std::jthread receiver([&, rx = std::move(rx)]() mutable {
    EXPECT_EQ(rx.recv_until(clock, clock.now() + 1h), std::unexpected(RecvError::Closed));
  });
  // Without this wait the senders could be gone before recv_until starts, and waking a blocked
  // receiver would go untested.
  ASSERT_TRUE(clock.wait_for_pending(1));
  { auto gone = std::move(tx); }
  second.reset();
  receiver.join();
}

// A plain recv has no clock to show that it is waiting, so the close may come before or after it
// starts; either order must give Closed.
TEST(Channel, BlockingRecvWakesClosedWhenTheLastSenderGoes) {
  auto [tx, rx] = utils::channel<int>();
  std::jthread receiver([rx = std::move(rx)]() mutable {
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
  });
  { auto gone = std::move(tx); }
}

// Closed is reported only once the queue is drained, so values sent before the last sender went
// are not lost.
TEST(Channel, QueuedValuesOutliveTheSenders) {
  auto [tx, rx] = utils::channel<std::string>();
  ASSERT_TRUE(tx.send("a"));
  ASSERT_TRUE(tx.send("b"));
  { auto gone = std::move(tx); }
  EXPECT_TRUE(rx.senders_gone());
  EXPECT_EQ(rx.recv(), "a");
  EXPECT_EQ(rx.try_recv(), "b");
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Closed));
  EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = utils::channel<int>();
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.send(1), std::unexpected(SendError{}));
}

TEST(Channel, RecvUntilTimesOutOnTheClockOrTakesAnEarlierValue) {
  FakeClock clock;
  auto [tx, rx] = utils::channel<int>();
  std::jthread receiver([&, rx = std::move(rx)]() mutable {
    EXPECT_EQ(rx.recv_until(clock, clock.now() + 2s), std::unexpected(RecvError::Timeout));
    EXPECT_EQ(rx.recv_until(clock, clock.now() + 2s), 7);
  });
  ASSERT_TRUE(clock.wait_for_pending(1));
  // One millisecond short of the 2 s deadline the wait is still pending; the next millisecond ends
  // it. The second recv_until then counts its own 2 s from there.
  clock.advance(1999ms);
  EXPECT_EQ(clock.pending(), 1u);
  clock.advance(1ms);
  ASSERT_TRUE(clock.wait_for_pending(1));
  ASSERT_TRUE(tx.send(7));
  receiver.join();
}

// A waker is used up by its first run, so the second send does not raise the count until another
// waker is set.
TEST(Channel, WakerRunsOnceWhenAValueOrTheCloseArrives) {
  auto [tx, rx] = utils::channel<int>();
  int wakes = 0;
  rx.set_waker([&] { ++wakes; });
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  EXPECT_EQ(wakes, 1);
  rx.set_waker([&] { ++wakes; });  // ready already: runs at once
  EXPECT_EQ(wakes, 2);

  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  // The queue was emptied first, or this waker would run at once; the step from 2 to 12 is
  // therefore due to the close.
  rx.set_waker([&] { wakes += 10; });
  { auto gone = std::move(tx); }
  EXPECT_EQ(wakes, 12);

  auto [tx2, rx2] = utils::channel<int>();
  rx2.set_waker([&] { wakes += 100; });
  rx2.clear_waker();
  ASSERT_TRUE(tx2.send(1));
  EXPECT_EQ(wakes, 12);
}

TEST(Oneshot, Outcomes) {
  {
    auto [tx, rx] = utils::oneshot<int>();
    ASSERT_TRUE(tx.send(42));
    // One send uses up the sender: it counts as closed although the receiver still exists and has
    // not yet read 42.
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(tx.send(43), std::unexpected(SendError{}));
    EXPECT_EQ(rx.recv(), 42);
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
  }
  {
    auto [tx, rx] = utils::oneshot<int>();
    std::jthread waiter([rx = std::move(rx)]() mutable {
      EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
    });
    { auto dropped = std::move(tx); }
  }
  {
    auto [tx, rx] = utils::oneshot<int>();
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(tx.send(1), std::unexpected(SendError{}));
  }
  {
    FakeClock clock;
    auto [tx, rx] = utils::oneshot<int>();
    std::jthread waiter([&, rx = std::move(rx)]() mutable {
      EXPECT_EQ(rx.recv_until(clock, clock.now() + 3s), std::unexpected(RecvError::Timeout));
    });
    ASSERT_TRUE(clock.wait_for_pending(1));
    clock.advance(3s);
  }
}

// Permits do not add up: after two notifies the first wait returns without any time passing, and
// try_take finds nothing left.
TEST(Notifier, StoresOnePermitForALaterWait) {
  FakeClock clock;
  utils::Notifier notifier;
  notifier.notify_one();
  notifier.notify_one();
  EXPECT_TRUE(notifier.wait_until(clock, clock.now() + 1s));
  EXPECT_FALSE(notifier.try_take());

  std::jthread waiter([&] { EXPECT_FALSE(notifier.wait_until(clock, clock.now() + 1s)); });
  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(1s);
}

TEST(Notifier, WakesAWaitingThread) {
  FakeClock clock;
  utils::Notifier notifier;
  std::jthread waiter([&] { EXPECT_TRUE(notifier.wait_until(clock, clock.now() + 1h)); });
  ASSERT_TRUE(clock.wait_for_pending(1));
  notifier.notify_one();
  waiter.join();
  EXPECT_FALSE(notifier.try_take());

  std::jthread plain([&] { notifier.wait(); });
  // May run before the thread reaches wait; the stored permit covers that order, without which the
  // join at the end of the scope would hang.
  notifier.notify_one();
}

TEST(Notifier, WakerSeesAStoredPermitAtOnce) {
  utils::Notifier notifier;
  int wakes = 0;
  notifier.set_waker([&] { ++wakes; });
  notifier.notify_one();
  EXPECT_EQ(wakes, 1);
  notifier.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 2);
  // Running a waker does not take the permit, so it is still here after two wakes.
  EXPECT_TRUE(notifier.try_take());
}

}  // namespace
