#pragma once
// A channel for exactly one answer, typically a reply travelling with a request. The
// receiver gets the value, or RecvError::Closed when the sender was dropped unsent.
//
//   auto [reply_tx, reply_rx] = utils::oneshot<int>();
//   (void)reply_tx.send(42);                // once; later sends fail
//   auto answer = reply_rx.recv_until(clock, clock.now() + 3s);
#include <expected>
#include <optional>
#include <utility>

#include "utils/channel.hpp"

namespace utils {

template <typename T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&& other) noexcept : inner_(std::exchange(other.inner_, std::nullopt)) {}
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    inner_ = std::exchange(other.inner_, std::nullopt);
    return *this;
  }
  OneshotSender(const OneshotSender&) = delete;
  OneshotSender& operator=(const OneshotSender&) = delete;

  // Delivers the answer and spends the sender; fails when the receiver is gone or the
  // sender was already used.
  [[nodiscard]] std::expected<void, SendError> send(T value) {
    if (!inner_) return std::unexpected(SendError{});
    auto sent = inner_->send(std::move(value));
    inner_.reset();
    return sent;
  }

  bool is_closed() const { return !inner_ || inner_->is_closed(); }

 private:
  template <typename U>
  friend std::pair<OneshotSender<U>, Receiver<U>> oneshot();
  explicit OneshotSender(Sender<T> inner) : inner_(std::move(inner)) {}

  std::optional<Sender<T>> inner_;
};

// The receiving end is an ordinary Receiver: its first value is the answer, and it reports
// Closed afterwards or when the sender is dropped unsent.
template <typename T>
using OneshotReceiver = Receiver<T>;

template <typename T>
std::pair<OneshotSender<T>, Receiver<T>> oneshot() {
  auto [tx, rx] = channel<T>();
  return {OneshotSender<T>(std::move(tx)), std::move(rx)};
}

}  // namespace utils
