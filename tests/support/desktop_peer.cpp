/*
 * Starts the peer program, connects to its socket and then trades one line each way per request.
 * If the start or the connection fails, fd_ stays or becomes -1 and ask() answers with the peer's
 * standard error. Both connecting and reading poll through wait_until without blocking in a read,
 * which lets a caller's own work run in between.
 */
#include "support/desktop_peer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace test_support {

namespace {


std::map<std::string, std::string> peer_env() {
  const char* display = std::getenv("DISPLAY");
  // No accessibility bus for the peer: it would wait for one that is not there.
  return {{"DISPLAY", display ? display : ""}, {"NO_AT_BRIDGE", "1"}};
}

}  // namespace

// The byte 0xe0 becomes "e0". Going through unsigned char keeps bytes above 127 from becoming
// negative indexes.
std::string hex_of(const std::string& bytes) {
  static const char* DIGITS = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(DIGITS[c >> 4]);
    out.push_back(DIGITS[c & 15]);
  }
  return out;
}

// The child's arguments use socket_, which must therefore stay declared before child_.
DesktopPeer::DesktopPeer(const std::filesystem::path& program, const std::filesystem::path& dir,
                         const std::string& window_class)
    : socket_(dir / (window_class + ".sock")),
      child_({program.string(), socket_.string(), window_class}, peer_env(), dir / (window_class + ".err")) {
  if (!child_.wait_for_file(socket_, std::chrono::seconds(10))) return;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
  // The socket file appears at bind, a moment before the peer listens.
  const bool connected = wait_until([&] {
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  });
  if (!connected) {
    ::close(fd_);
    fd_ = -1;
  }
}

DesktopPeer::~DesktopPeer() {
  if (fd_ >= 0) ::close(fd_);
}

std::string DesktopPeer::ask(const std::string& line, const std::function<void()>& meanwhile) {
  if (fd_ < 0) return "no peer: " + child_.stderr_text();
  const std::string out = line + "\n";
  // A short write counts as a failure, since the peer would wait for the rest of the line.
  if (::write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "write failed";
  std::string answer;
  bool closed = false;
  const bool done = wait_until(
      [&] {
        pollfd p{fd_, POLLIN, 0};
        // A zero time-out takes what has arrived and returns, so `meanwhile` gets its turn.
        while (!closed && ::poll(&p, 1, 0) > 0) {
          char buffer[65536];
          ssize_t n = ::read(fd_, buffer, sizeof buffer);
          if (n <= 0) {
            closed = true;
            break;
          }
          answer.append(buffer, static_cast<std::size_t>(n));
        }
        return closed || answer.ends_with('\n');
      },
      meanwhile);
  // A close also ends the wait, so the newline decides: a full line sent just before closing is
  // still an answer.
  if (!done || !answer.ends_with('\n')) return "no answer";
  answer.pop_back();
  return answer;
}

}  // namespace test_support
