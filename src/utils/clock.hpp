#pragma once
// The injectable clock: monotonic instants, wall time, blocking sleeps and waits with a
// deadline, and scheduled calls. Every timed loop takes a `utils::Clock&`; production
// passes `utils::real_clock()`, tests a `utils::FakeClock` that they advance by hand, so
// no test waits for real time to pass.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace utils {

class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  using WallTime = std::chrono::system_clock::time_point;

  // Identifies one scheduled call for `cancel`; 0 is never used.
  enum class CallId : std::uint64_t {};

  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  virtual WallTime wall_now() const = 0;

  // Blocks the calling thread until the clock reaches the deadline.
  void sleep_until(Instant deadline);
  void sleep_for(Duration d) { sleep_until(now() + d); }

  // Waits on `cv` (with `lock` held on entry and on return) until `ready()` holds or the
  // clock reaches the deadline; answers `ready()` as last seen. Whoever makes `ready()`
  // true must notify `cv` after changing the state under the same mutex.
  template <typename Pred>
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  Instant deadline, Pred ready) {
    while (!ready()) {
      if (!wait_once_until(lock, cv, deadline)) return ready();
    }
    return true;
  }

  // Runs `fn` once the clock reaches the deadline: on the clock's timer thread (real) or
  // inside `FakeClock::advance`. `fn` must be quick and must not throw; it typically posts
  // work elsewhere. A deadline already reached runs `fn` at once on the calling thread, so
  // don't hold a lock that `fn` takes.
  virtual CallId call_at(Instant deadline, std::function<void()> fn) = 0;
  // Answers true when the call was removed before it started; false when it already ran,
  // is running, or is unknown.
  virtual bool cancel(CallId id) = 0;

 protected:
  // One wait on `cv`; answers false once the deadline has passed, true on any wake-up
  // before it (which may be spurious).
  virtual bool wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                               Instant deadline) = 0;
};

// The process's real clock; lives for the whole process.
Clock& real_clock();

// A clock that moves only when a test advances it. Sleepers, waiters and scheduled calls
// whose deadline is reached are released in deadline order (ties in registration order),
// with `now()` set to each one's deadline as it is released. Thread-safe.
class FakeClock final : public Clock {
 public:
  // Starts at an arbitrary fixed monotonic instant and at the given wall time.
  explicit FakeClock(WallTime wall_start = WallTime{std::chrono::seconds{1'700'000'000}});
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  Instant now() const override;
  WallTime wall_now() const override;
  CallId call_at(Instant deadline, std::function<void()> fn) override;
  bool cancel(CallId id) override;

  // Moves time forward by `d`, releasing everything due on the way. Scheduled calls run on
  // the calling thread; sleeping threads are woken and continue on their own.
  void advance(Duration d);
  // Moves time forward to the earliest pending deadline (if any) and releases it.
  void advance_to_next();
  // Sets the wall time without moving the monotonic time (a user changing the clock).
  void set_wall(WallTime wall);

  // Number of sleepers, waiters and scheduled calls not released yet.
  std::size_t pending() const;
  // The earliest pending deadline, or Instant::max() when nothing is pending.
  Instant next_deadline() const;
  // Blocks until at least `count` are pending, so that a test advances only after another
  // thread has started waiting. Answers false when `limit` of real time passes first (a
  // broken test fails instead of hanging).
  bool wait_for_pending(std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds{10}) const;

 protected:
  bool wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       Instant deadline) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace utils
