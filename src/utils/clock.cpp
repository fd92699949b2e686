/*
 * Provides the real clock, with a timer thread for scheduled calls, and a fake one whose time
 * moves only when it is advanced. Both keep future work in a map ordered by deadline and then by a
 * rising number, so the front entry is due next and ties go in registration order. The real
 * clock's map holds scheduled calls only, as its waits go straight to the condition variable; the
 * fake clock's also holds blocked waiters. Scheduled calls run with the clock's own mutex
 * released, so they may call the clock again.
 */
#include "utils/clock.hpp"

#include <exception>
#include <map>
#include <thread>
#include <utility>

#include "logging/log.hpp"
#include "utils/threads.hpp"

namespace utils {

namespace {

// Scheduled calls must not throw; one that does is logged and forgotten rather than
// taking the timer thread (or a test's advance) down with it.
void run_scheduled(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    LOG_ERROR("scheduled call failed: {}", e.what());
  } catch (...) {
    LOG_ERROR("scheduled call failed: unknown exception");
  }
}

class RealClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }

  CallId call_at(Instant deadline, std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    const auto id = CallId{next_id_++};
    // A call already due never enters the map, so cancel answers false for its id.
    if (deadline <= now()) {
      lock.unlock();
      run_scheduled(fn);
      return id;
    }
    calls_.emplace(std::pair{deadline, id}, std::move(fn));
    // The new thread blocks on mutex_ until this method returns, and then finds the call in the
    // map.
    if (!thread_started_) {
      thread_started_ = true;
      // The clock lives for the whole process, so its timer thread is never joined.
      named_thread("mirn-timers", [this] { run(); }).detach();
    }
    // The new call may be due before the one the thread is sleeping towards, so it has to look
    // again.
    changed_.notify_one();
    return id;
  }

  bool cancel(CallId id) override {
    std::lock_guard lock(mutex_);
    // The key starts with the deadline, so finding an id takes a walk through the map.
    for (auto it = calls_.begin(); it != calls_.end(); ++it) {
      if (it->first.second == id) {
        calls_.erase(it);
        return true;
      }
    }
    return false;
  }

 protected:
  bool wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       Instant deadline) override {
    // A spurious wake-up also counts as no_timeout; Clock::wait_until then tests its condition
    // again.
    return cv.wait_until(lock, deadline) == std::cv_status::no_timeout;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    // Each pass reads the front entry afresh, because calls may be added or cancelled whenever the
    // lock is released, in a wait or while a call runs.
    for (;;) {
      if (calls_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = calls_.begin();
      if (first->first.first > now()) {
        changed_.wait_until(lock, first->first.first);
        continue;
      }
      // The entry leaves the map before the lock is released, so cancel cannot claim to have
      // stopped a call that is starting.
      auto fn = std::move(first->second);
      calls_.erase(first);
      lock.unlock();
      run_scheduled(fn);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<Instant, CallId>, std::function<void()>> calls_;
  std::uint64_t next_id_ = 1;
  bool thread_started_ = false;
};

}  // namespace

Clock& real_clock() {
  // Never destroyed: its timer thread and late users may outlive static destruction.
  static auto* clock = new RealClock();
  return *clock;
}

void Clock::sleep_until(Instant deadline) {
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  // The condition never holds, so only the deadline ends the sleep, whatever else wakes the
  // thread.
  wait_until(lock, cv, deadline, [] { return false; });
}

// ---- FakeClock ------------------------------------------------------------------------

namespace {

// A blocked waiter (mutex and cv set) or a scheduled call (fn set).
struct Entry {
  std::mutex* mutex = nullptr;
  std::condition_variable* cv = nullptr;
  std::function<void()> fn;
  // Set while advance() is waking this waiter; the waiter does not return (and destroy its
  // mutex and cv) before it is cleared.
  bool busy = false;
};

using Key = std::pair<Clock::Instant, std::uint64_t>;

}  // namespace

struct FakeClock::State {
  mutable std::mutex mutex;
  // Signalled whenever the pending set changes or a waiter stops being busy.
  mutable std::condition_variable changed;
  Instant now{std::chrono::hours{24}};
  // Belongs with wall_set_at: wall time is this value plus the monotonic time passed since then.
  // Set to 1000 s at instant 10 s, it reads 1005 s at instant 15 s.
  WallTime wall;
  Instant wall_set_at = now;
  std::uint64_t next_seq = 1;
  // Waiters and scheduled calls draw their numbers from the same next_seq, which keeps ties in
  // order across both kinds.
  std::map<Key, std::shared_ptr<Entry>> pending;

  void release_until(Instant target);
};

FakeClock::FakeClock(WallTime wall_start) : state_(std::make_unique<State>()) {
  state_->wall = wall_start;
}

FakeClock::~FakeClock() = default;

Clock::Instant FakeClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

Clock::WallTime FakeClock::wall_now() const {
  std::lock_guard lock(state_->mutex);
  return state_->wall + std::chrono::duration_cast<WallTime::duration>(state_->now - state_->wall_set_at);
}

void FakeClock::set_wall(WallTime wall) {
  std::lock_guard lock(state_->mutex);
  state_->wall = wall;
  state_->wall_set_at = state_->now;
}

Clock::CallId FakeClock::call_at(Instant deadline, std::function<void()> fn) {
  std::unique_lock lock(state_->mutex);
  const auto seq = state_->next_seq++;
  if (deadline <= state_->now) {
    lock.unlock();
    run_scheduled(fn);
    return CallId{seq};
  }
  auto entry = std::make_shared<Entry>();
  entry->fn = std::move(fn);
  state_->pending.emplace(Key{deadline, seq}, std::move(entry));
  state_->changed.notify_all();
  return CallId{seq};
}

bool FakeClock::cancel(CallId id) {
  std::lock_guard lock(state_->mutex);
  for (auto it = state_->pending.begin(); it != state_->pending.end(); ++it) {
    // The number may belong to a blocked waiter, which has no fn. Erasing that entry would leave
    // the waiter with nothing to wake it at its deadline.
    if (it->first.second == static_cast<std::uint64_t>(id) && it->second->fn) {
      state_->pending.erase(it);
      state_->changed.notify_all();
      return true;
    }
  }
  return false;
}

bool FakeClock::wait_once_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                Instant deadline) {
  auto entry = std::make_shared<Entry>();
  entry->mutex = lock.mutex();
  entry->cv = &cv;
  Key key;
  {
    std::lock_guard guard(state_->mutex);
    // Tested under the same lock as the registration, so time cannot pass the deadline between the
    // two and leave the waiter asleep.
    if (state_->now >= deadline) return false;
    key = Key{deadline, state_->next_seq++};
    state_->pending.emplace(key, entry);
    state_->changed.notify_all();
  }
  // advance() takes the caller's mutex before notifying, so a release that happens after
  // the registration above cannot slip in before this wait starts.
  cv.wait(lock);
  // release_until needs this mutex to notify and clears busy only afterwards. Waiting for busy
  // with the mutex held would deadlock both threads.
  lock.unlock();
  bool reached;
  {
    std::unique_lock guard(state_->mutex);
    // The entry is still pending when something other than the clock ended the wait.
    if (state_->pending.erase(key) > 0) state_->changed.notify_all();
    state_->changed.wait(guard, [&] { return !entry->busy; });
    // Decided by the time, not by who woke the thread: a notify that comes as the deadline is
    // reached counts as reached.
    reached = state_->now >= deadline;
  }
  lock.lock();
  return !reached;
}

// Releases one entry per pass, so a call that schedules another one before target has it run in
// the same advance. From 0 s to a target of 10 s with calls at 3 s and 7 s, now becomes 3, 7 and
// then 10.
void FakeClock::State::release_until(Instant target) {
  for (;;) {
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard lock(mutex);
      if (pending.empty() || pending.begin()->first.first > target) {
        // A scheduled call or another thread may have advanced the clock past target meanwhile,
        // and time must not go back.
        if (now < target) now = target;
        return;
      }
      auto first = pending.begin();
      if (now < first->first.first) now = first->first.first;
      entry = std::move(first->second);
      pending.erase(first);
      // Set under the lock that removes the entry, so a waiter that finds its entry gone also sees
      // busy and stays until its cv has been used.
      entry->busy = entry->mutex != nullptr;
      changed.notify_all();
    }
    if (!entry->mutex) {
      run_scheduled(entry->fn);
      continue;
    }
    {
      // Blocks while anyone holds the waiter's mutex, so advance must not be called with that
      // mutex held.
      std::lock_guard waiter(*entry->mutex);
      entry->cv->notify_all();
    }
    std::lock_guard lock(mutex);
    entry->busy = false;
    changed.notify_all();
  }
}

void FakeClock::advance(Duration d) {
  Instant target;
  {
    std::lock_guard lock(state_->mutex);
    // Fixed before anything is released, so calls that run on the way do not move the target.
    target = state_->now + d;
  }
  state_->release_until(target);
}

void FakeClock::advance_to_next() {
  Instant target;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->pending.empty()) return;
    // Other entries with this same deadline are released along with the first.
    target = state_->pending.begin()->first.first;
  }
  state_->release_until(target);
}

std::size_t FakeClock::pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending.size();
}

Clock::Instant FakeClock::next_deadline() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending.empty() ? Instant::max() : state_->pending.begin()->first.first;
}

bool FakeClock::wait_for_pending(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // The limit runs on real time, since the fake clock may be standing still while the test waits
  // here.
  return state_->changed.wait_for(lock, limit, [&] { return state_->pending.size() >= count; });
}

}  // namespace utils
