/*
 * Tests whether the kernel can route from a local address to a target by binding a UDP socket to
 * the first and connecting it to the second. Connecting a datagram socket sends no packet; it just
 * fixes the peer and makes the kernel choose a route, so success does not mean that anyone
 * answers. Parse, bind and connect failures all end as false.
 */
#include "platform/udp_reachability.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// "host:port" or "[v6 host]:port"; numeric hosts and ports only, as the probes use.
std::optional<AddrList> resolve(std::string_view text) {
  // The last colon separates the port, since IPv6 hosts contain colons themselves: "[::1]:53"
  // splits into "[::1]" and "53", and the brackets are then stripped to give "::1".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(text.substr(0, colon));
  const std::string port(text.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  // Numeric-only flags keep getaddrinfo from doing a name lookup; a host name fails here instead
  // of blocking on DNS.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
  return AddrList(found);
}

// Returns the first socket that binds, or null. A socket whose bind fails is closed by its owner
// as the loop moves on.
std::unique_ptr<Socket> bind_first(const addrinfo* locals) {
  for (const auto* a = locals; a; a = a->ai_next) {
    auto socket = std::make_unique<Socket>(::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket->fd() < 0) continue;
    if (::bind(socket->fd(), a->ai_addr, a->ai_addrlen) == 0) return socket;
  }
  return nullptr;
}

bool connects(int fd, const addrinfo* target) {
  int rc = 0;
  do {
    rc = ::connect(fd, target->ai_addr, target->ai_addrlen);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

bool UdpReachability::can_route(const std::string& local, const std::string& target) {
  auto locals = resolve(local);
  if (!locals) return false;
  auto socket = bind_first(locals->get());
  if (!socket) return false;
  auto targets = resolve(target);
  if (!targets) return false;
  for (const auto* a = targets->get(); a; a = a->ai_next) {
    // One socket serves all candidates, as a datagram socket may be connected again after a failed
    // attempt. It keeps the local address's family, so an IPv4 local cannot reach an IPv6 target.
    if (connects(socket->fd(), a)) return true;
  }
  return false;
}

}  // namespace platform
