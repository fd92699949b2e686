#pragma once
// Plays the browser against the sign-in's loopback listener, which polls on a fake clock:
// connects to 127.0.0.1:port, sends the request bytes, and moves the clock one poll
// interval at a time (only while someone sleeps on it) until the listener has answered and
// closed the connection. Real time is bounded so that a broken test fails, not hangs.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace utils {
class FakeClock;
}

namespace test_support {

struct BrowserOptions {
  std::chrono::milliseconds poll{200};
  bool close_after_sending = false;  // end the request stream (half-close) after the bytes
  std::chrono::milliseconds limit{10'000};
};

// Everything the listener sent before it closed; nothing when the connection was refused.
std::optional<std::string> visit_loopback(std::uint16_t port, std::string_view request, utils::FakeClock& clock,
                                          BrowserOptions options = {});

// True when nothing listens on 127.0.0.1:port any more.
bool loopback_refused(std::uint16_t port);

}  // namespace test_support
