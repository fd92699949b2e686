// The loopback wait against a real socket: the test plays the browser, the wait polls on a
// fake clock.
#include "google/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>

#include "google/error_codes.hpp"
#include "google/flow.hpp"
#include "support/loopback_browser.hpp"
#include "utils/clock.hpp"

namespace google {
namespace {

using namespace std::chrono_literals;
using Kind = WaitOutcome::Kind;
using test_support::visit_loopback;

// The tests compare whole answers byte for byte, so a change in header order or spelling on the
// serving side has to be repeated here.
const std::string NOT_FOUND = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Content-Length counts bytes, not characters. The body holds 39 Thai code points at three UTF-8
// bytes each, 117, plus 115 single-byte characters, which makes 232. Rewording the page means
// counting again.
const std::string DONE =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 232\r\nConnection: close\r\n\r\n"
    "<!doctype html><meta charset=\"utf-8\"><title>มิรน</title>"
    "<p style=\"font:16px -apple-system,sans-serif;margin:40px\">กลับไปที่แอปมิรนได้เลย ปิดแท็บนี้ได้</p>";

WaitOutcome code(std::string c) { return {.kind = Kind::Code, .code = std::move(c)}; }
const WaitOutcome NO_CODE{.kind = Kind::NoCode};
const WaitOutcome NOTHING{.kind = Kind::Nothing};

// Runs the wait on a second thread while the test thread talks to its port. start() has to come
// first, since it sets port_ and outcome_. After a test has taken the result with outcome_.get()
// the future is empty, so finished() must not be called until another start().
class LoopbackWait : public ::testing::Test {
 protected:
  // Starts the wait on its own thread, as the blocking pool would run it.
  void start(std::chrono::steady_clock::duration limit = 300s) {
    auto listener = LoopbackListener::bind();
    // A failed ASSERT leaves start() but not the test that called it, which then goes on without a
    // running wait.
    ASSERT_TRUE(listener.has_value()) << listener.error().detail;
    // The port is read before the listener is moved into the thread below.
    port_ = listener->port();
    // fetch_add returns the old value, so adding 1 gives the number FLOW holds now. The wait must
    // begin with the current number, because a differing FLOW ends it.
    flow_ = FLOW.fetch_add(1) + 1;
    // The lambda is mutable because moving l out changes the captured listener. It reads flow_ and
    // clock_ through this, so the fixture must outlive the thread.
    outcome_ = std::async(std::launch::async, [this, limit, l = std::move(*listener)]() mutable {
      return wait_code(std::move(l), flow_, limit, clock_);
    });
  }
  // A zero timeout asks for the state without blocking.
  bool finished() { return outcome_.wait_for(0s) == std::future_status::ready; }
  std::string visit(std::string_view request, test_support::BrowserOptions options = {}) {
    // A refused connection is recorded as a failure and yields "refused", which equals none of the
    // expected answers.
    auto answer = visit_loopback(port_, request, clock_, options);
    EXPECT_TRUE(answer.has_value()) << "connection refused";
    return answer.value_or("refused");
  }

  utils::FakeClock clock_;
  std::uint16_t port_ = 0;
  std::uint64_t flow_ = 0;
  // Declared last and so destroyed first. The destructor of a future from std::async blocks until
  // its task ends, which keeps clock_ and flow_ alive for the thread. A test that leaves the wait
  // unfinished would therefore hang here.
  std::future<WaitOutcome> outcome_;
};

TEST_F(LoopbackWait, IconRequestGets404ThenTheRedirectGetsThePageAndEndsTheWait) {
  start();
  EXPECT_EQ(visit("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), NOT_FOUND);
  EXPECT_EQ(NOT_FOUND.size(), 64u);
  EXPECT_FALSE(finished());

  // The code arrives form-encoded: %2B becomes a plus sign and the bare plus becomes a space,
  // giving "a+b c".
  EXPECT_EQ(visit("GET /mirn-auth?code=a%2Bb+c&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), DONE);
  EXPECT_EQ(outcome_.get(), code("a+b c"));
  EXPECT_TRUE(test_support::loopback_refused(port_));
}

TEST_F(LoopbackWait, WhatTheRedirectCarriesDecidesTheOutcome) {
  // Fills the request line to exactly 8192 bytes, line end included: the fixed text takes 31, so
  // 8161 letters remain for the code.
  const std::string long_code(8192 - std::string_view("GET /mirn-auth?code= HTTP/1.1\r\n").size(), 'k');
  struct Row {
    const char* name;
    std::string request;
    bool close_after_sending;
    WaitOutcome expected;
  };
  // An empty code still counts as Kind::Code with empty text, unlike the declined row, which has
  // no code at all. The row without a line end needs close_after_sending, since the end of the
  // stream is what completes its line.
  const std::vector<Row> rows = {
      {"declined", "GET /mirn-auth?error=access_denied HTTP/1.1\r\n\r\n", false, NO_CODE},
      {"prefix of the path", "GET /mirn-authorize?code=z HTTP/1.1\r\n\r\n", false, code("z")},
      {"first code is empty", "GET /mirn-auth?code=&code=z HTTP/1.1\r\n\r\n", false, code("")},
      {"other method", "POST /mirn-auth?code=p HTTP/1.1\r\n\r\n", false, code("p")},
      {"tabs", "GET\t/mirn-auth?code=t\tHTTP/1.1\r\n\r\n", false, code("t")},
      {"ideographic space", "GET\u3000/mirn-auth?code=u HTTP/1.1\r\n\r\n", false, code("u")},
      {"line ended by the stream", "GET /mirn-auth?code=e", true, code("e")},
      {"line of exactly the limit", "GET /mirn-auth?code=" + long_code + " HTTP/1.1\r\n", false, code(long_code)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A finished wait has closed its port, so each row needs a new listener and flow number.
    start();
    EXPECT_EQ(visit(row.request, {.close_after_sending = row.close_after_sending}), DONE);
    EXPECT_EQ(outcome_.get(), row.expected);
    EXPECT_TRUE(test_support::loopback_refused(port_));
  }
}

TEST_F(LoopbackWait, BrokenRequestsDoNotEndTheWait) {
  struct Row {
    const char* name;
    std::string request;
    bool close_after_sending;
    std::string answer;
  };
  // A request that can be read but has no matching target gets the 404. One that is not UTF-8, or
  // whose line runs past the limit (8231 bytes here), is closed with no answer.
  const std::vector<Row> rows = {
      {"method alone", "GET\r\n\r\n", false, NOT_FOUND},
      {"empty request", "", true, NOT_FOUND},
      {"not UTF-8", "GET /mirn-auth?code=\xFF HTTP/1.1\r\n\r\n", false, ""},
      {"line over the limit", "GET /mirn-auth?code=" + std::string(8200, 'k') + " HTTP/1.1\r\n", false, ""},
  };
  // One wait serves the whole table, so the good request at the end shows that it survived the
  // broken ones.
  start();
  for (const auto& row : rows) {
    EXPECT_EQ(visit(row.request, {.close_after_sending = row.close_after_sending}), row.answer) << row.name;
    EXPECT_FALSE(finished()) << row.name;
  }
  EXPECT_EQ(visit("GET /mirn-auth?code=after HTTP/1.1\r\n\r\n"), DONE);
  EXPECT_EQ(outcome_.get(), code("after"));
}

TEST_F(LoopbackWait, ASilentConnectionIsDroppedAfterItsReceiveLimit) {
  start();
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  // The kernel completes the connection before the wait accepts it, so the silent client is queued
  // ahead of the visit below.
  ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Served after the silent one has used up its one second of real time.
  EXPECT_EQ(visit("GET /mirn-auth?code=next HTTP/1.1\r\n\r\n"), DONE);
  EXPECT_EQ(outcome_.get(), code("next"));
  char byte = 0;
  EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);  // closed without an answer
  ::close(silent);
}

TEST_F(LoopbackWait, NothingArrivesWithinTheLimit) {
  start();
  // The wait runs on another thread. The clock may move only after that thread has gone to sleep
  // on it, or the two would race.
  ASSERT_TRUE(clock_.wait_for_pending(1));
  // 299 of the default 300 seconds leave the wait running; the one second added later reaches the
  // limit.
  clock_.advance(299s);
  ASSERT_TRUE(clock_.wait_for_pending(1));
  EXPECT_FALSE(finished());
  clock_.advance(1s);
  EXPECT_EQ(outcome_.get(), NOTHING);
  EXPECT_TRUE(test_support::loopback_refused(port_));
}

TEST_F(LoopbackWait, AMovedFlowEndsTheWaitAtTheNextPoll) {
  start();
  ASSERT_TRUE(clock_.wait_for_pending(1));
  // Leaves flow_ one behind FLOW, as a newer flow would. The wait notices at its next poll and
  // reports the same outcome as a timeout.
  FLOW.fetch_add(1);
  clock_.advance(POLL_INTERVAL);
  EXPECT_EQ(outcome_.get(), NOTHING);
  EXPECT_TRUE(test_support::loopback_refused(port_));
}

}  // namespace
}  // namespace google

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(GoogleErrorCodes, KeepTheirTexts) {
  // STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
  EXPECT_STREQ(google::BIND_FAILED, "bind");
  EXPECT_STREQ(google::LOCAL_ADDRESS, "local_address");
}
