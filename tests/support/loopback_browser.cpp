/*
 * Drives one client connection in real time while the listener under test sleeps on a fake clock.
 * visit_loopback sends the request, then alternates short waits on the socket with steps of that
 * clock, so the listener's polling goes on without real delays.
 */
#include "support/loopback_browser.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "utils/clock.hpp"

namespace test_support {
namespace {

// Returns a connected socket that the caller must close, or -1.
int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> visit_loopback(std::uint16_t port, std::string_view request, utils::FakeClock& clock,
                                          BrowserOptions options) {
  const int fd = connect_loopback(port);
  if (fd < 0) return std::nullopt;
  std::string_view rest = request;
  while (!rest.empty()) {
    const auto sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    // A listener that hangs up early ends the sending, not the visit: MSG_NOSIGNAL turns SIGPIPE
    // into an error, and the answer is still read.
    if (sent <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  if (options.close_after_sending) ::shutdown(fd, SHUT_WR);

  std::string answer;
  const auto give_up = std::chrono::steady_clock::now() + options.limit;
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 5) > 0) {
      std::array<char, 4096> buffer{};
      const auto got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;  // closed (or reset) by the listener
      answer.append(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    // Reached only when the socket stayed quiet for about 5 ms; with the default 200 ms step the
    // fake clock runs some 40 times faster than real time.
    if (clock.pending() > 0) clock.advance(options.poll);
  }
  ::close(fd);
  return answer;
}

bool loopback_refused(std::uint16_t port) {
  const int fd = connect_loopback(port);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

}  // namespace test_support
