#pragma once
// The two channels between AudioRecorder and its capture worker: an unbounded command
// queue that closes when its single sender goes, and one-answer reply channels whose
// receiver learns when the sender was dropped without answering.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace audio_toolkit::audio {

inline constexpr std::string_view SEND_CLOSED = "sending on a closed channel";
inline constexpr std::string_view RECV_CLOSED = "receiving on a closed channel";

template <typename T>
class CommandQueue {
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> items;
    bool sender_gone = false;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& o) noexcept {
      close();
      s_ = std::move(o.s_);
      return *this;
    }
    ~Sender() { close(); }
    // The command back when the receiver is gone.
    std::optional<T> send(T item) {
      std::lock_guard lock(s_->m);
      if (s_->receiver_gone) return item;
      s_->items.push_back(std::move(item));
      s_->cv.notify_one();
      return std::nullopt;
    }

   private:
    void close() {
      if (!s_) return;
      {
        std::lock_guard lock(s_->m);
        s_->sender_gone = true;
      }
      s_->cv.notify_all();
      s_.reset();
    }
    std::shared_ptr<Shared> s_;
  };

  enum class Wait { Item, Empty, Closed };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!s_) return;
      std::lock_guard lock(s_->m);
      s_->receiver_gone = true;
      s_->items.clear();
    }
    // Waits up to `limit` (nullopt: no limit). Closed only once the queue is empty too.
    std::pair<Wait, std::optional<T>> recv(std::optional<std::chrono::nanoseconds> limit) {
      std::unique_lock lock(s_->m);
      auto ready = [&] { return !s_->items.empty() || s_->sender_gone; };
      if (limit) {
        s_->cv.wait_for(lock, *limit, ready);
      } else {
        s_->cv.wait(lock, ready);
      }
      if (!s_->items.empty()) {
        T item = std::move(s_->items.front());
        s_->items.pop_front();
        return {Wait::Item, std::move(item)};
      }
      return {s_->sender_gone ? Wait::Closed : Wait::Empty, std::nullopt};
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  static std::pair<Sender, Receiver> create() {
    auto s = std::make_shared<Shared>();
    return {Sender(s), Receiver(s)};
  }
};

enum class ReplyWait { Value, Empty, Closed };

// One answer of type T; a Sender dropped unanswered closes the channel.
template <typename T>
class Reply {
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& o) noexcept {
      close();
      s_ = std::move(o.s_);
      return *this;
    }
    ~Sender() { close(); }
    // A receiver that has gone simply never reads it.
    void send(T value) {
      if (!s_) return;
      {
        std::lock_guard lock(s_->m);
        s_->value = std::move(value);
        s_->closed = true;
      }
      s_->cv.notify_all();
      s_.reset();
    }

   private:
    void close() {
      if (!s_) return;
      {
        std::lock_guard lock(s_->m);
        s_->closed = true;
      }
      s_->cv.notify_all();
      s_.reset();
    }
    std::shared_ptr<Shared> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    // The answer, or nullopt when the sender went without one.
    std::optional<T> recv() {
      std::unique_lock lock(s_->m);
      s_->cv.wait(lock, [&] { return s_->closed; });
      return std::move(s_->value);
    }
    // Like recv(), but gives up after `limit`: Empty then means no answer yet.
    std::pair<ReplyWait, std::optional<T>> recv_for(std::chrono::nanoseconds limit) {
      std::unique_lock lock(s_->m);
      if (!s_->cv.wait_for(lock, limit, [&] { return s_->closed; })) return {ReplyWait::Empty, {}};
      if (!s_->value) return {ReplyWait::Closed, {}};
      return {ReplyWait::Value, std::move(s_->value)};
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  static std::pair<Sender, Receiver> create() {
    auto s = std::make_shared<Shared>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace audio_toolkit::audio
