#pragma once
// The short-lived HTTP listener on 127.0.0.1 that receives the browser's redirect at the
// end of a Google sign-in, and the wait on it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "fsutil/unique_fd.hpp"
#include "utils/error.hpp"

namespace utils {
class Clock;
}

namespace google {

// The redirect path; any target starting with it counts.
inline constexpr std::string_view REDIRECT_PATH = "/mirn-auth";
// A request line (with its line feed) longer than this is dropped without an answer.
inline constexpr std::size_t REQUEST_LINE_LIMIT = 8192;
inline constexpr auto POLL_INTERVAL = std::chrono::milliseconds{200};
inline constexpr auto RECEIVE_LIMIT = std::chrono::seconds{1};

// The answer to any other path (64 bytes), and the page that sends the user back to the
// application.
std::string_view not_found_answer();
std::string_view done_answer();

// A listening TCP socket on 127.0.0.1 with a port the system chose. Move-only; closed
// when dropped.
class LoopbackListener {
 public:
  // Fails with "bind" (no socket, bind or listen) or "local_address" (the port cannot be
  // read back).
  [[nodiscard]] static utils::Result<LoopbackListener> bind();

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_.get(); }

 private:
  LoopbackListener(fsutil::UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  fsutil::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

struct WaitOutcome {
  enum class Kind {
    Code,    // the redirect carried a "code"
    NoCode,  // the redirect came without one (the user declined, for example)
    Nothing  // the limit passed, the flow moved on, or the listener could not be polled
  };
  Kind kind = Kind::Nothing;
  std::string code;  // a secret: never logged

  bool operator==(const WaitOutcome&) const = default;
};

// Serves the listener until a request reaches the redirect path, the flow counter no
// longer holds `flow`, or `limit` has passed on `clock`; closes the listener either way.
// Blocks the calling thread (a blocking-pool thread), polling every POLL_INTERVAL on
// `clock`. Other paths get the 404 answer; broken, non-UTF-8, over-long or silent
// (RECEIVE_LIMIT) requests are dropped without one. Neither ends the wait.
WaitOutcome wait_code(LoopbackListener listener, std::uint64_t flow, std::chrono::steady_clock::duration limit,
                      utils::Clock& clock);

}  // namespace google
