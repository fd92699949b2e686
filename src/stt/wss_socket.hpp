#pragma once
// The speech session's WSS connection (module-private). Everything on it runs on its
// strand: the session task, the reader task that queues incoming messages, the deadline
// calls of the injected clock and finally the drain task, which inherits it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "utils/clock.hpp"
#include "utils/net_config.hpp"

namespace stt {

struct WsUrl;

// What the reader saw, in arrival order. Binary and control messages are not queued.
struct SocketEvent {
  enum class Kind {
    Text,
    Ended,   // the peer's close message: the message stream has ended
    Failed,  // a read error (including a connection lost without a close message)
  };
  Kind kind;
  std::string text;
};

class WssSocket : public std::enable_shared_from_this<WssSocket> {
 public:
  // A TLS client configuration trusting the system store or only `net.ca_file`, peer
  // verification on; nothing when it cannot be built. Made anew for every session.
  static std::shared_ptr<WssSocket> create(const boost::asio::any_io_executor& executor,
                                           utils::Clock& clock, const utils::NetConfig& net);
  ~WssSocket();

  // Resolves, connects, handshakes TLS (SNI and host-name check) and WebSocket within
  // `limit`. Answers nothing on success, else texts::WS_OPEN_TIMEOUT or WS_OPEN_FAILED.
  boost::asio::awaitable<std::optional<std::string_view>> open(const WsUrl& url,
                                                               utils::Clock::Duration limit);
  // One message; false when it failed or did not complete within `limit` (the connection
  // is then cut).
  boost::asio::awaitable<bool> send_text(std::string_view text, utils::Clock::Duration limit);
  boost::asio::awaitable<bool> send_binary(std::span<const std::byte> data,
                                           utils::Clock::Duration limit);
  // A close message without status code, waiting at most `limit` for the peer's answer.
  boost::asio::awaitable<void> send_close(utils::Clock::Duration limit);

  // Starts queueing incoming messages; call once, after open.
  void start_reader();
  std::optional<SocketEvent> next_event();

  // Suspends until notify() (or a wake-up from any thread); a notification given while
  // nobody waits is kept for the next wait.
  boost::asio::awaitable<void> wait();
  void notify();
  // Safe from any thread: posts a notification onto the strand.
  void notify_from_any_thread();

  // Calls `fn` on the strand once the clock reaches `at`, unless the returned guard is gone.
  class Deadline;
  std::unique_ptr<Deadline> deadline(utils::Clock::Instant at, std::function<void()> fn);

  // Cuts the TCP connection without any goodbye; pending operations fail.
  void drop();

  utils::Clock& clock() const;
  // The socket's strand; whoever uses the socket runs there.
  boost::asio::any_io_executor executor() const;

  struct Impl;

 private:
  explicit WssSocket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class WssSocket::Deadline {
 public:
  Deadline(utils::Clock& clock, utils::Clock::CallId id, std::shared_ptr<bool> armed);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  utils::Clock& clock_;
  utils::Clock::CallId id_;
  std::shared_ptr<bool> armed_;  // read and cleared on the strand only
};

}  // namespace stt
