#pragma once
// An unbounded multi-producer, single-consumer channel. Sending never blocks; it fails
// once the receiver is gone. Receiving blocks until a value arrives or every sender is
// gone (closed); queued values are still delivered after the last sender is dropped.
//
//   auto [tx, rx] = utils::channel<Frame>();
//   (void)tx.send(frame);                   // any thread; copies of tx are more senders
//   auto next = rx.recv_until(clock, clock.now() + 2s);
//
// Coroutines wait on a receiver with runtime::recv (runtime/async.hpp).
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "utils/channel_error.hpp"
#include "utils/clock.hpp"

namespace utils {

namespace detail {

// Shared by every sender and the one receiver of a channel; the last one to go frees it.
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
  // Set by an asynchronous receiver; called once (outside the lock) when a value or the
  // close arrives.
  std::function<void()> waker;

  bool ready_locked() const { return !queue.empty() || senders == 0; }

  // Call after a change that may make the receiver ready, with the lock released.
  void wake(std::function<void()> waker_taken) {
    cv.notify_one();
    if (waker_taken) waker_taken();
  }
};

}  // namespace detail

template <typename T>
class Receiver;

template <typename T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues the value; fails when the receiver is gone (the value is dropped).
  [[nodiscard]] std::expected<void, SendError> send(T value) const {
    std::function<void()> waker;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::unexpected(SendError{});
      state_->queue.push_back(std::move(value));
      waker = std::exchange(state_->waker, nullptr);
    }
    state_->wake(std::move(waker));
    return {};
  }

  // True once the receiver is gone; later sends fail.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    std::function<void()> waker;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) waker = std::exchange(state_->waker, nullptr);
    }
    state_->cv.notify_all();
    if (waker) waker();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Used by one thread (or one task) at a time.
template <typename T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Blocks until a value arrives; RecvError::Closed once every sender is gone and the
  // queue is empty.
  [[nodiscard]] std::expected<T, RecvError> recv() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->ready_locked(); });
    return pop_locked();
  }

  // As recv, but gives RecvError::Timeout when the clock reaches the deadline first.
  [[nodiscard]] std::expected<T, RecvError> recv_until(Clock& clock, Clock::Instant deadline) {
    std::unique_lock lock(state_->mutex);
    if (!clock.wait_until(lock, state_->cv, deadline, [&] { return state_->ready_locked(); })) {
      return std::unexpected(RecvError::Timeout);
    }
    return pop_locked();
  }

  // Never blocks: RecvError::Empty while senders remain and nothing is queued.
  [[nodiscard]] std::expected<T, RecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (!state_->ready_locked()) return std::unexpected(RecvError::Empty);
    return pop_locked();
  }

  // True when every sender is gone (values may still be queued).
  bool senders_gone() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0;
  }

  // For asynchronous waiting: `waker` is called once, at once (on this thread) when a value
  // or the close is already there, else on the thread that sends or drops the last sender.
  // A later call replaces a waker not yet called.
  void set_waker(std::function<void()> waker) {
    std::unique_lock lock(state_->mutex);
    if (state_->ready_locked()) {
      lock.unlock();
      waker();
      return;
    }
    state_->waker = std::move(waker);
  }
  void clear_waker() {
    std::function<void()> old;
    std::lock_guard lock(state_->mutex);
    old = std::exchange(state_->waker, nullptr);
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::expected<T, RecvError> pop_locked() {
    if (state_->queue.empty()) return std::unexpected(RecvError::Closed);
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  void release() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed after the lock is released
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
      state_->waker = nullptr;
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace utils
