/*
 * Exercises the runtime that runs coroutines on a small worker pool, plain posted callbacks on the
 * same runtime, and blocking jobs on threads of their own. A task reports through a oneshot or
 * channel, and the test thread blocks on the receiving end, so results are ordered without real
 * sleeps. Where time matters a FakeClock stands in: a test first waits until the task's timer is
 * pending and only then advances the clock, because a timer registered after the advance would
 * count from the later time. The tests cover results, exceptions, cancellation, and what becomes
 * of waiting tasks and running jobs when the runtime stops.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "logging/facility.hpp"
#include "runtime/async.hpp"
#include "runtime/runtime.hpp"
#include "utils/channel.hpp"
#include "utils/notifier.hpp"
#include "utils/oneshot.hpp"

namespace {

using namespace std::chrono_literals;
using runtime::Task;
using utils::FakeClock;
using utils::RecvError;

// Two workers are enough for these tests and make it visible when blocking jobs need threads
// beyond them.
runtime::Options small() { return runtime::Options{.worker_threads = 2}; }

TEST(Runtime, SpawnedTaskRunsOnAWorker) {
  runtime::Runtime rt(small());
  auto [tx, rx] = utils::oneshot<bool>();
  // The coroutine lambdas here capture nothing and take what they need as parameters. Parameters
  // are kept in the coroutine frame, while captures stay in the lambda object, which may be gone
  // when the task resumes.
  auto task = [](runtime::Runtime& rt, utils::OneshotSender<bool> tx) -> Task<void> {
    (void)tx.send(rt.in_worker());
    co_return;
  };
  auto handle = runtime::spawn(rt, task(rt, std::move(tx)));
  EXPECT_EQ(rx.recv(), true);
  handle.wait();
  EXPECT_TRUE(handle.is_finished());
  // The test thread itself is not a worker, so the true received above came from where the task
  // ran.
  EXPECT_FALSE(rt.in_worker());
}

TEST(Runtime, BlockOnReturnsTheValueOrRethrows) {
  runtime::Runtime rt(small());
  auto answer = []() -> Task<int> { co_return 42; };
  EXPECT_EQ(runtime::block_on(rt, answer()), 42);

  // The unreachable co_return is what makes this lambda a coroutine. Without it the throw would
  // happen at the call, before block_on had a task to run.
  auto fails = []() -> Task<int> {
    throw std::runtime_error("boom");
    co_return 0;
  };
  EXPECT_THROW(runtime::block_on(rt, fails()), std::runtime_error);
}

TEST(Runtime, TaskExceptionIsCaughtAndLogged) {
  logging::CaptureSink sink;
  runtime::Runtime rt(small());
  auto explode = []() -> Task<void> {
    throw std::runtime_error("boom");
    co_return;
  };
  auto handle = runtime::spawn(rt, explode(), "exploder");
  // Waiting on a failed task returns normally; the exception goes to the log under the task's name
  // and is not rethrown here.
  handle.wait();
  EXPECT_EQ(sink.count("task exploder failed: boom"), 1u);

  // The workers keep serving after a failed task.
  auto [tx, rx] = utils::oneshot<int>();
  // Holding the sender through a shared_ptr keeps the closure copyable and lets its const call
  // operator send.
  rt.post([tx = std::make_shared<utils::OneshotSender<int>>(std::move(tx))] { (void)tx->send(1); });
  EXPECT_EQ(rx.recv(), 1);
}

TEST(Runtime, PostedAndBlockingJobExceptionsAreLogged) {
  // Declared outside the block so that it outlives the runtime, and the counts below are taken
  // once the runtime is gone.
  logging::CaptureSink sink;
  {
    runtime::Runtime rt(small());
    auto [tx, rx] = utils::channel<int>();
    rt.post([] { throw std::runtime_error("posted boom"); });
    rt.post([tx = tx] { (void)tx.send(1); });
    ASSERT_TRUE(rt.spawn_blocking([] { throw std::runtime_error("blocking boom"); }));
    ASSERT_TRUE(rt.spawn_blocking([tx = tx] { (void)tx.send(2); }));
    // Only the arrival of two values is checked, since the posted and the blocking job run on
    // different threads and may finish in either order.
    EXPECT_TRUE(rx.recv().has_value());
    EXPECT_TRUE(rx.recv().has_value());
  }  // shutdown waits for running blocking jobs
  EXPECT_EQ(sink.count("posted job failed: posted boom"), 1u);
  EXPECT_EQ(sink.count("blocking job failed: blocking boom"), 1u);
}

TEST(Runtime, SleepEndsWhenTheFakeClockReachesTheDeadline) {
  FakeClock clock;
  runtime::Runtime rt(small());
  auto [tx, rx] = utils::channel<std::chrono::milliseconds>();
  auto sleeper = [](utils::Clock& clock, utils::Sender<std::chrono::milliseconds> tx) -> Task<void> {
    const auto start = clock.now();
    co_await runtime::sleep(clock, 5s);
    (void)tx.send(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start));
  };
  runtime::spawn(rt, sleeper(clock, tx));
  // Makes sure the sleeper has read its start time and registered its timer; otherwise the advance
  // could come first and the five seconds would start late.
  ASSERT_TRUE(clock.wait_for_pending(1));
  // At 4999 ms nothing may have been sent; one more millisecond reaches the 5 s deadline exactly.
  clock.advance(4999ms);
  EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Empty));
  clock.advance(1ms);
  EXPECT_EQ(rx.recv(), 5000ms);
}

// Waits for a value that never comes unless the test sends one.
Task<int> next_value(utils::Receiver<int>& rx) {
  // The receiver is borrowed, so a wait that is cancelled leaves it usable for the next call. A
  // closed channel gives -1.
  auto value = co_await runtime::recv(rx);
  co_return value.value_or(-1);
}

TEST(Runtime, WithTimeoutGivesElapsedAndCancelsTheTask) {
  FakeClock clock;
  runtime::Runtime rt(small());
  auto [tx, rx] = utils::channel<int>();
  auto [out_tx, out_rx] = utils::channel<std::string>();
  auto race = [](utils::Clock& clock, utils::Receiver<int>& rx, utils::Sender<std::string> out) -> Task<void> {
    auto first = co_await runtime::with_timeout(next_value(rx), 2s, clock);
    (void)out.send(first ? std::to_string(*first) : "elapsed");
    // Waits on the same receiver again. If the cancelled first wait were still attached, it could
    // swallow the 7 sent below.
    auto second = co_await runtime::with_timeout(next_value(rx), 2s, clock);
    (void)out.send(second ? std::to_string(*second) : "elapsed");
  };
  runtime::spawn(rt, race(clock, rx, out_tx));

  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(2s);
  EXPECT_EQ(out_rx.recv(), "elapsed");

  // The first timer has fired, so the one pending timer is that of the second wait; the 7 is then
  // sent with the clock short of its deadline.
  ASSERT_TRUE(clock.wait_for_pending(1));
  ASSERT_TRUE(tx.send(7));
  EXPECT_EQ(out_rx.recv(), "7");
  EXPECT_EQ(clock.pending(), 0u);  // the losing timer was withdrawn
}

TEST(Runtime, AbortCancelsTheCurrentWaitWithoutLoggingAFailure) {
  logging::CaptureSink sink;
  FakeClock clock;
  runtime::Runtime rt(small());
  auto [tx, rx] = utils::channel<std::string>();
  auto sleeper = [](utils::Clock& clock, utils::Sender<std::string> tx) -> Task<void> {
    // An abort reaches the task as an operation_aborted exception out of its current wait. The
    // task reports it and rethrows, and the runtime must take that as a cancelled task, not a
    // failed one.
    try {
      co_await runtime::sleep(clock, 1h);
      (void)tx.send("woke");
    } catch (const boost::system::system_error& e) {
      (void)tx.send(e.code() == boost::asio::error::operation_aborted ? "aborted" : "other");
      throw;
    }
  };
  auto handle = runtime::spawn(rt, sleeper(clock, tx), "sleeper");
  ASSERT_TRUE(clock.wait_for_pending(1));
  handle.abort();
  EXPECT_EQ(rx.recv(), "aborted");
  handle.wait();
  // The hour-long timer was withdrawn with the wait and does not stay in the clock.
  EXPECT_EQ(clock.pending(), 0u);
  EXPECT_FALSE(sink.contains("failed"));
}

TEST(Runtime, ChannelsAndNotifiersAreAwaitable) {
  FakeClock clock;
  runtime::Runtime rt(small());
  auto [tx, rx] = utils::channel<int>();
  utils::Notifier notifier;
  auto [out_tx, out_rx] = utils::channel<std::string>();
  auto reader = [](utils::Clock& clock, utils::Receiver<int> rx, utils::Notifier& notifier,
                   utils::Sender<std::string> out) -> Task<void> {
    co_await runtime::notified(notifier);
    (void)out.send("notified");
    auto timed = co_await runtime::recv_until(rx, clock, clock.now() + 1s);
    (void)out.send(timed.error() == RecvError::Timeout ? "timeout" : "other");
    for (;;) {
      auto next = co_await runtime::recv(rx);
      if (!next) {
        (void)out.send(next.error() == RecvError::Closed ? "closed" : "other");
        co_return;
      }
      (void)out.send(std::to_string(*next));
    }
  };
  runtime::spawn(rt, reader(clock, std::move(rx), notifier, out_tx));

  // This may run before the reader has reached its wait, so the test relies on the notification
  // being kept until then.
  notifier.notify_one();
  EXPECT_EQ(out_rx.recv(), "notified");
  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(1s);
  EXPECT_EQ(out_rx.recv(), "timeout");
  // Both values are queued before the sender is destroyed, and the reader must still get 1 and 2
  // before it sees the channel closed.
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  { auto gone = std::move(tx); }
  EXPECT_EQ(out_rx.recv(), "1");
  EXPECT_EQ(out_rx.recv(), "2");
  EXPECT_EQ(out_rx.recv(), "closed");
}

TEST(Runtime, BlockingWorkRunsOffTheWorkers) {
  runtime::Runtime rt(small());
  auto task = [](runtime::Runtime& rt) -> Task<std::pair<bool, bool>> {
    // The lambda runs on a blocking thread and yields false, while the coroutine resumes on a
    // worker, hence the expected pair of true and false.
    auto on_worker = co_await runtime::spawn_blocking(rt, [&rt] { return rt.in_worker(); });
    co_return std::pair{rt.in_worker(), on_worker};
  };
  EXPECT_EQ(runtime::block_on(rt, task(rt)), std::pair(true, false));

  auto fails = [](runtime::Runtime& rt) -> Task<void> {
    // The job's exception is carried back to the co_await, leaves the task there and is rethrown
    // by block_on.
    co_await runtime::spawn_blocking(rt, [] { throw std::runtime_error("disk gone"); });
  };
  EXPECT_THROW(runtime::block_on(rt, fails(rt)), std::runtime_error);
}

TEST(Runtime, BlockingPoolGrowsForConcurrentJobs) {
  runtime::Runtime rt(small());
  // Each job holds its thread until all four have arrived, so a pool that stopped growing at fewer
  // threads would hang here.
  std::latch all_running(4);
  auto [tx, rx] = utils::channel<int>();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(rt.spawn_blocking([&all_running, tx = tx, i] {
      all_running.arrive_and_wait();  // needs four threads at once
      (void)tx.send(i);
    }));
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(rx.recv().has_value());
}

// The quit's wait for blocking jobs: one still running past the bound goes on, and the
// wait ends as soon as it returns; no job starts any more.
TEST(Runtime, BoundedBlockingStopWaitsForTheRunningJobAtMostTheBound) {
  runtime::Runtime rt(small());
  std::latch started(1);
  std::latch release(1);
  ASSERT_TRUE(rt.spawn_blocking([&started, &release] {
    started.count_down();
    release.wait();
  }));
  // Without this the stop could come before the job had begun, and there would be no running job
  // to wait for.
  started.wait();
  // A bound of zero gives up at once and reports false, but the stop already holds: the next line
  // shows that new jobs are refused.
  EXPECT_FALSE(rt.stop_blocking_within(0ms));
  EXPECT_FALSE(rt.spawn_blocking([] {}));
  release.count_down();
  // Returns true as soon as the released job is done. This also makes sure the job no longer uses
  // the latches when the test ends.
  EXPECT_TRUE(rt.stop_blocking_within(std::chrono::minutes(1)));
}

TEST(Runtime, ShutdownDropsSuspendedTasksSafely) {
  FakeClock clock;
  // The clock and both channels live outside the block, so they can still be examined after the
  // runtime is destroyed.
  auto [tx, rx] = utils::channel<int>();
  auto [never_tx, never_rx] = utils::channel<int>();
  {
    runtime::Runtime rt(small());
    auto sleeper = [](utils::Clock& clock, utils::Sender<int> tx) -> Task<void> {
      co_await runtime::sleep(clock, 1s);
      (void)tx.send(1);
    };
    auto waiter = [](utils::Receiver<int> rx) -> Task<void> { (void)co_await runtime::recv(rx); };
    runtime::spawn(rt, sleeper(clock, tx));
    runtime::spawn(rt, waiter(std::move(never_rx)));
    ASSERT_TRUE(clock.wait_for_pending(1));
    rt.shutdown();
  }
  EXPECT_TRUE(never_tx.is_closed());  // the waiting task's frame, and its receiver, are gone
  clock.advance(1s);  // the timer fires after the runtime is gone
  { auto gone = std::move(tx); }
  // The sleeper's copy of the sender went with its frame and nothing was sent, so dropping the
  // last sender closes the channel. A leaked frame would leave this recv waiting forever.
  EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
}

}  // namespace

namespace {

TEST(RuntimeExecutor, SocketsCanBeBuiltOnThePool) {
  runtime::Runtime rt(small());
  // Standard Asio objects accept the runtime's executor, and two calls to executor() for one
  // runtime compare equal.
  boost::asio::steady_timer timer(runtime::executor(rt));
  EXPECT_TRUE(timer.get_executor() == runtime::executor(rt));
}

}  // namespace
