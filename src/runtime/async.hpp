#pragma once
// Coroutine tasks on the runtime: spawn and forget (or abort), block_on for tests, sleeps
// and time-outs on the injected clock, waiting on channels and notifiers, and blocking
// work awaited from a task.
//
//   runtime::spawn(rt, watch(clock), "watcher");
//   Task<void> watch(utils::Clock& clock) {
//     for (;;) { co_await runtime::sleep(clock, 30s); ... }
//   }
//
// Tasks run on a strand each, so one task's code never runs on two threads at once.
// Every wait here supports per-operation cancellation: when cancelled (a lost time-out race
// or TaskHandle::abort) it throws boost::system::system_error(operation_aborted).
//
// g++ 12 destroys a capturing lambda twice when it is converted to another type (such as
// std::function) inside a co_await expression. Name the std::function first:
//   std::function<void()> job = [state] { ... };
//   co_await run(std::move(job));
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "runtime/runtime.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"
#include "utils/notifier.hpp"

namespace runtime {

template <typename T>
using Task = boost::asio::awaitable<T>;

// The runtime's I/O executor, for constructing sockets and other Asio objects.
boost::asio::any_io_executor executor(Runtime& rt);

namespace detail {
struct TaskControl;
}

// Refers to a spawned task. Dropping the handle detaches the task; it runs on.
class TaskHandle {
 public:
  TaskHandle() = default;
  // Requests cancellation: the task's current or next wait throws operation_aborted. A
  // task that ends that way is not logged as a failure. No effect on a finished task.
  void abort() const;
  bool is_finished() const;
  // Blocks the calling thread until the task has ended and its end was reported. For tests
  // and shutdown paths outside the runtime; the runtime must keep running meanwhile.
  void wait() const;

 private:
  friend TaskHandle spawn(Runtime&, Task<void>, std::string);
  explicit TaskHandle(std::shared_ptr<detail::TaskControl> control) : control_(std::move(control)) {}
  std::shared_ptr<detail::TaskControl> control_;
};

// Starts the task on the runtime. An exception that ends it is caught and logged as
// "task {name} failed: {what}".
TaskHandle spawn(Runtime& rt, Task<void> task, std::string name = "task");

// Suspends until the clock reaches the deadline (a FakeClock: until a test advances it).
// The clock must outlive the wait.
Task<void> sleep_until(utils::Clock& clock, utils::Clock::Instant deadline);
Task<void> sleep(utils::Clock& clock, utils::Clock::Duration d);

// The time-out outcome of with_timeout.
struct Elapsed {
  bool operator==(const Elapsed&) const = default;
};

// Waits until a permit is there and takes it.
Task<void> notified(utils::Notifier& notifier);

namespace detail {

using Arm = std::function<void(std::function<void()> wake)>;

// The one primitive behind every wait that is completed from outside the runtime. `arm`
// registers `wake` with the outside source; `wake` may run on any thread, at most once
// counts, and may run inside `arm`. `disarm` withdraws the registration when the wait is
// cancelled first.
Task<void> wait_external(Arm arm, std::function<void()> disarm);

// Runs the task against the deadline; false when the deadline came first (the task is then
// cancelled and awaited).
Task<bool> race_deadline(Task<void> task, utils::Clock::Instant deadline, utils::Clock& clock);

// Runs the task to its end from a thread outside the runtime.
void block_on_void(Runtime& rt, Task<void> task);

// Runs the job on the blocking pool and waits for it.
Task<void> run_blocking(Runtime& rt, std::function<void()> job);

template <typename T>
Task<void> store(Task<T> task, std::optional<T>& out) {
  out.emplace(co_await std::move(task));
}

// Shared by the blocking job and the awaiting task, which may be gone (cancelled) when the
// job ends.
template <typename R>
struct BlockingResult {
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
  std::exception_ptr error;

  template <typename F>
  void run(F& fn) {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        value.emplace(fn());
      }
    } catch (...) {
      error = std::current_exception();
    }
  }
  R take() {
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) return std::move(*value);
  }
};

}  // namespace detail

// Runs the task to its end and returns its value (rethrowing its exception). For tests and
// process entry; never from a worker of the same runtime.
template <typename T>
T block_on(Runtime& rt, Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    detail::block_on_void(rt, std::move(task));
  } else {
    std::optional<T> out;
    detail::block_on_void(rt, detail::store(std::move(task), out));
    return std::move(*out);
  }
}

// Runs the task with a time limit on the clock. When the limit comes first, the task is
// cancelled (its pending wait throws operation_aborted) and awaited, and the answer is
// Elapsed. An exception from the task propagates.
template <typename T>
Task<std::expected<T, Elapsed>> with_timeout(Task<T> task, utils::Clock::Duration limit,
                                             utils::Clock& clock) {
  const auto deadline = clock.now() + limit;
  if constexpr (std::is_void_v<T>) {
    if (!co_await detail::race_deadline(std::move(task), deadline, clock)) {
      co_return std::unexpected(Elapsed{});
    }
    co_return std::expected<void, Elapsed>{};
  } else {
    std::optional<T> out;
    if (!co_await detail::race_deadline(detail::store(std::move(task), out), deadline, clock)) {
      co_return std::unexpected(Elapsed{});
    }
    co_return std::move(*out);
  }
}

// Receives from a channel without blocking a thread: a value, or RecvError::Closed.
template <typename T>
Task<std::expected<T, utils::RecvError>> recv(utils::Receiver<T>& rx) {
  for (;;) {
    auto next = rx.try_recv();
    if (next || next.error() != utils::RecvError::Empty) co_return next;
    detail::Arm arm = [&rx](std::function<void()> wake) { rx.set_waker(std::move(wake)); };
    std::function<void()> disarm = [&rx] { rx.clear_waker(); };
    co_await detail::wait_external(std::move(arm), std::move(disarm));
  }
}

// As recv, with RecvError::Timeout when the clock reaches the deadline first.
template <typename T>
Task<std::expected<T, utils::RecvError>> recv_until(utils::Receiver<T>& rx, utils::Clock& clock,
                                                    utils::Clock::Instant deadline) {
  std::optional<std::expected<T, utils::RecvError>> out;
  if (!co_await detail::race_deadline(detail::store(recv(rx), out), deadline, clock)) {
    co_return std::unexpected(utils::RecvError::Timeout);
  }
  co_return std::move(*out);
}

// Runs `fn` on the blocking pool and resumes with its result (or rethrows its exception).
// Cancelling the wait abandons the result; the job itself runs to its end.
template <typename F>
auto spawn_blocking(Runtime& rt, F fn) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto result = std::make_shared<detail::BlockingResult<R>>();
  // std::function needs a copyable job; the callable itself may be move-only.
  auto shared_fn = std::make_shared<F>(std::move(fn));
  std::function<void()> job = [result, shared_fn] { result->run(*shared_fn); };
  co_await detail::run_blocking(rt, std::move(job));
  if constexpr (std::is_void_v<R>) {
    result->take();  // g++ 12 skips a void operand of co_return
  } else {
    co_return result->take();
  }
}

}  // namespace runtime
