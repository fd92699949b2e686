/*
 * Runs the receiving end of a browser sign-in: bind opens a listening socket on the loopback
 * interface and reads back its port, and wait_code then takes that listener over and polls it. An
 * accepted connection goes to serve, which reads the request line, picks out the target and hands
 * back either an outcome, which ends the wait, or nothing, which sends the loop on to the next
 * connection. The wait shares the FLOW counter with the rest of the program: a changed value ends
 * it at the next pass.
 */
#include "google/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <optional>

#include <fmt/core.h>

#include "google/error_codes.hpp"
#include "google/flow.hpp"
#include "google/url.hpp"
#include "logging/log.hpp"
#include "utils/clock.hpp"
#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace google {
namespace {

constexpr std::string_view PAGE =
    R"(<!doctype html><meta charset="utf-8"><title>มิรน</title><p style="font:16px -apple-system,sans-serif;)"
    R"(margin:40px">กลับไปที่แอปมิรนได้เลย ปิดแท็บนี้ได้</p>)";

bool set_nonblocking(int fd, bool on) {
  // The flags are read first so that the others on the descriptor survive the change.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Stops at the first failure; the browser gets what went out.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, a browser that has already closed its end would raise SIGPIPE, which
    // by default kills the process.
    const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// The request line up to and including its line feed, or to the end of the stream; nothing
// when a receive fails (the 1 s limit included) or the line reaches the limit without its
// line feed. Reads through one buffer, so the rest of a short request is consumed with it.
std::optional<std::string> read_first_line(int fd) {
  std::array<char, REQUEST_LINE_LIMIT> buffer{};
  std::string line;
  for (;;) {
    const auto got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return line;
    line.append(buffer.data(), static_cast<std::size_t>(got));
    if (const auto lf = line.find('\n'); lf != std::string::npos) {
      // The last receive can carry the line past the limit: with 8000 bytes held, a line feed at
      // index 8192 makes a line of 8193 bytes, which is dropped.
      if (lf + 1 > REQUEST_LINE_LIMIT) return std::nullopt;
      line.resize(lf + 1);
      return line;
    }
    if (line.size() >= REQUEST_LINE_LIMIT) return std::nullopt;
  }
}

// The second white-space-separated piece of a valid UTF-8 line; empty when there is none.
std::string_view request_target(std::string_view line) {
  // "GET /mirn-auth?code=a HTTP/1.1" gives "/mirn-auth?code=a": GET ends piece 1 and the next
  // space ends piece 2. The loop runs one step past the last byte and treats the end as a space,
  // so a target that closes the line is found too.
  int piece = 0;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i <= line.size();) {
    char32_t cp = ' ';
    std::size_t length = 1;
    if (i < line.size()) length = utils::utf8_decode(line, i, cp);
    const bool space = i == line.size() || utils::is_white_space(cp);
    if (!space && start == std::string_view::npos) start = i;
    if (space && start != std::string_view::npos) {
      if (++piece == 2) return line.substr(start, i - start);
      start = std::string_view::npos;
    }
    i += std::max<std::size_t>(length, 1);
  }
  return {};
}

// One accepted connection: the outcome when it was the redirect, else nothing (the wait
// goes on).
std::optional<WaitOutcome> serve(int fd) {
  (void)set_nonblocking(fd, false);
  // A receive that waits longer than this fails, and read_first_line then returns nothing. The
  // timeout works on a blocking socket, which is why non-blocking mode is switched off first.
  const timeval limit{.tv_sec = std::chrono::seconds(RECEIVE_LIMIT).count(), .tv_usec = 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  const auto line = read_first_line(fd);
  if (!line || !utils::is_valid_utf8(*line)) {
    LOG_DEBUG("google loopback: unreadable request dropped");
    return std::nullopt;
  }
  const auto target = request_target(*line);
  if (!target.starts_with(REDIRECT_PATH)) {
    send_all(fd, not_found_answer());
    return std::nullopt;
  }
  send_all(fd, done_answer());
  // A request target has no scheme or host, so a fixed prefix makes it the absolute URL that
  // parses_with_scheme expects. The page has gone out by now, so the browser shows the same text
  // with or without a code.
  const std::string url = "http://x" + std::string(target);
  if (!parses_with_scheme(url, "http")) return WaitOutcome{.kind = WaitOutcome::Kind::NoCode};
  auto code = query_code(url);
  if (!code) return WaitOutcome{.kind = WaitOutcome::Kind::NoCode};
  return WaitOutcome{.kind = WaitOutcome::Kind::Code, .code = std::move(*code)};
}

}  // namespace

std::string_view not_found_answer() {
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string_view done_answer() {
  // Built once and kept for the life of the program, so the returned view stays valid. PAGE.size()
  // counts bytes, as Content-Length requires; the Thai letters take three each.
  static const std::string ANSWER = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      PAGE.size(), PAGE);
  return ANSWER;
}

utils::Result<LoopbackListener> LoopbackListener::bind() {
  fsutil::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return utils::fail(BIND_FAILED, fmt::format("socket: errno {}", errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port, which getsockname reads back below. The socket listens
  // before the port is handed out, so a redirect that comes before wait_code starts waits in the
  // queue.
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0) {
    return utils::fail(BIND_FAILED, fmt::format("bind: errno {}", errno));
  }
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0 || bound.sin_family != AF_INET) {
    return utils::fail(LOCAL_ADDRESS, fmt::format("getsockname: errno {}", errno));
  }
  return LoopbackListener(std::move(fd), ntohs(bound.sin_port));
}

WaitOutcome wait_code(LoopbackListener listener, std::uint64_t flow, std::chrono::steady_clock::duration limit,
                      utils::Clock& clock) {
  // Owned here so that every return closes it.
  const LoopbackListener owned = std::move(listener);
  // With a non-blocking listener accept4 returns at once when nobody is connecting, which lets the
  // loop look at the counter and the clock again.
  if (!set_nonblocking(owned.fd(), true)) {
    LOG_WARN("google loopback: listener cannot be polled (errno {})", errno);
    return {};
  }
  const auto deadline = clock.now() + limit;
  for (;;) {
    if (FLOW.load() != flow) return {};
    if (clock.now() >= deadline) {
      LOG_INFO("google loopback: no redirect in time");
      return {};
    }
    fsutil::UniqueFd connection(::accept4(owned.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      clock.sleep_for(POLL_INTERVAL);
      continue;
    }
    // An unrelated request, such as one for an icon, gives no outcome; its connection is closed at
    // the end of the pass and the loop goes on without sleeping.
    if (auto outcome = serve(connection.get())) return std::move(*outcome);
  }
}

}  // namespace google
