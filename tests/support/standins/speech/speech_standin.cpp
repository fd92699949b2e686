/*
 * Runs a TLS WebSocket server on one I/O thread, built from coroutines. accept_loop starts serve
 * for a connection; serve reads messages and hands them to on_message, which records them and
 * queues the matching part of the script, and play, a second coroutine per connection, takes the
 * queue apart and writes. A Conn is touched on the I/O thread alone and needs no lock. The
 * received messages and the counters are shared with the test's threads: they are guarded by
 * mutex, and a change to them from the I/O thread is announced through changed.
 */
#include "support/standins/speech/speech_standin.hpp"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/tls/test_pki.hpp"

namespace test_support::standins {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Ws = websocket::stream<asio::ssl::stream<tcp::socket>>;

namespace {

// Compared byte for byte: the same JSON with a space after the colon is recorded but does not
// count as a finalize.
constexpr std::string_view FINALIZE = R"({"type":"finalize"})";

asio::awaitable<void> sleep(std::chrono::milliseconds d) {
  if (d.count() <= 0) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

struct SpeechStandin::Impl {
  SpeechScript script;
  asio::io_context ioc;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{ioc};
  std::thread thread;
  // Connections held open without service (stalled handshakes, peers that never read).
  std::list<std::shared_ptr<void>> held;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Received> received;
  std::size_t connections = 0;
  std::size_t disconnects = 0;

  // One client connection: the reading loop and the player of scripted actions.
  struct Conn {
    explicit Conn(tcp::socket s, asio::ssl::context& tls) : ws(std::move(s), tls) {}
    Ws ws;
    std::deque<SpeechAction> queue;
    // A timer used as a signal: it is set never to expire, and cancelling it wakes play.
    std::unique_ptr<asio::steady_timer> wake;
    bool playing = false;
    // Ends play for good. Set by a Close, Drop or Stall action, and by serve when reading ends.
    bool stalled = false;
    bool started = false;
    std::size_t audio_bytes = 0;
    // Index of the first on_audio_bytes entry not yet queued; it only grows, so an entry fires
    // once per connection.
    std::size_t next_audio_step = 0;
  };

  explicit Impl(SpeechScript s) : script(std::move(s)) {
    const auto& pki = tls::TestPki::get();
    switch (script.handshake) {
      case SpeechScript::Handshake::UntrustedCert: tls::use_identity(tls, pki.untrusted_leaf()); break;
      case SpeechScript::Handshake::WrongNameCert: tls::use_identity(tls, pki.wrong_name_leaf()); break;
      default: tls::use_identity(tls, pki.leaf()); break;
    }
    // Port 0 lets the system pick a free port, so several servers can run side by side; port()
    // reads the choice back.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    // Set before listen so that accepted sockets inherit it. With a small buffer and no reader,
    // the client's sends block after little data.
    if (!script.reads) acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
    acceptor.bind(endpoint);
    acceptor.listen();
    // Queued before the thread starts: run() returns at once when the io_context has no work.
    asio::co_spawn(ioc, accept_loop(), asio::detached);
    thread = std::thread([this] { ioc.run(); });
  }

  ~Impl() {
    // Posted because held belongs to the I/O thread. stop() makes run() return although coroutines
    // are still waiting, and the join keeps the members alive until the thread is done.
    asio::post(ioc, [this] {
      held.clear();
      ioc.stop();
    });
    thread.join();
  }

  void record(Received r) {
    {
      std::lock_guard lock(mutex);
      received.push_back(std::move(r));
    }
    changed.notify_all();
  }
  // The counter passed in must be one of the fields that mutex guards.
  void count(std::size_t& counter) {
    {
      std::lock_guard lock(mutex);
      ++counter;
    }
    changed.notify_all();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      // Counted before the TLS handshake, so a connection whose handshake stalls or fails is
      // included.
      count(connections);
      if (script.handshake == SpeechScript::Handshake::Stall) {
        // Keeps the socket open: destroying it would close the connection, and the client would
        // see an error instead of silence.
        held.push_back(std::make_shared<tcp::socket>(std::move(socket)));
        continue;
      }
      asio::co_spawn(ioc, serve(std::make_shared<Conn>(std::move(socket), tls)), asio::detached);
    }
  }

  asio::awaitable<void> serve(std::shared_ptr<Conn> conn) {
    boost::system::error_code ec;
    co_await conn->ws.next_layer().async_handshake(asio::ssl::stream_base::server,
                                                   asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) co_await conn->ws.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    // A client that refuses the certificate ends up here: it adds a disconnect but no Close
    // message.
    if (ec) {
      count(disconnects);
      co_return;
    }
    if (!script.reads) {
      // Holding conn keeps the connection open once this coroutine ends. No play is started, so
      // none of the script is sent, and no disconnect is counted.
      held.push_back(conn);
      co_return;
    }
    // Must exist before play starts and before on_message runs, since both use it without a check.
    conn->wake = std::make_unique<asio::steady_timer>(ioc, asio::steady_timer::time_point::max());
    asio::co_spawn(ioc, play(conn), asio::detached);
    beast::flat_buffer buffer;
    for (;;) {
      co_await conn->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      std::string data = beast::buffers_to_string(buffer.data());
      // Without this the next message would be appended to the one just handled.
      buffer.consume(buffer.size());
      on_message(*conn, conn->ws.got_text(), std::move(data));
    }
    // Only a WebSocket close arrives as this error; a cut connection gives another one and records
    // nothing. The Close is recorded before the disconnect is counted, so a test that waited for
    // the disconnect finds it in received().
    if (ec == websocket::error::closed) {
      const auto code = conn->ws.reason().code;
      record({Received::Kind::Close,
              code == websocket::close_code::none ? std::string() : std::to_string(code)});
    }
    count(disconnects);
    // Set before the cancel, so that play sees it on waking and returns.
    conn->stalled = true;
    conn->wake->cancel();
  }

  void on_message(Conn& conn, bool text, std::string data) {
    if (!text) {
      conn.audio_bytes += data.size();
      record({Received::Kind::Binary, std::move(data)});
      // A loop, as one message can pass several counts: with steps at 3200 and 6400, a single
      // message of 8000 bytes queues both. Steps are tried in list order, so a high count listed
      // first holds back the lower ones behind it.
      while (conn.next_audio_step < script.on_audio_bytes.size() &&
             conn.audio_bytes >= script.on_audio_bytes[conn.next_audio_step].first) {
        enqueue(conn, script.on_audio_bytes[conn.next_audio_step++].second);
      }
      return;
    }
    const bool first = !conn.started;
    conn.started = true;
    // Worked out before record, which moves data away.
    const bool finalize = data == FINALIZE;
    const bool end = data.empty();
    record({Received::Kind::Text, std::move(data)});
    // The first text message gets on_start whatever it says, even if it is empty or a finalize.
    if (first) enqueue(conn, script.on_start);
    else if (finalize) enqueue(conn, script.on_finalize);
    else if (end) enqueue(conn, script.on_end_of_audio);
  }

  void enqueue(Conn& conn, const std::vector<SpeechAction>& actions) {
    conn.queue.insert(conn.queue.end(), actions.begin(), actions.end());
    // Has no effect while play is busy with an action; play then finds the new entries when it
    // next looks at the queue.
    conn.wake->cancel();
  }

  asio::awaitable<void> play(std::shared_ptr<Conn> conn) {
    boost::system::error_code ec;
    while (!conn->stalled) {
      if (conn->queue.empty()) {
        conn->wake->expires_at(asio::steady_timer::time_point::max());
        // A cancel ends this wait with an error, which is ignored; the loop checks stalled and the
        // queue again.
        co_await conn->wake->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      SpeechAction action = std::move(conn->queue.front());
      conn->queue.pop_front();
      // Delays add up, since each starts when the action before it is done: two actions of 50 ms
      // play at about 50 and 100 ms.
      co_await sleep(action.delay);
      // The client may have left during the delay.
      if (conn->stalled) break;
      switch (action.kind) {
        case SpeechAction::Kind::Text:
        case SpeechAction::Kind::Binary:
          conn->ws.text(action.kind == SpeechAction::Kind::Text);
          co_await conn->ws.async_write(asio::buffer(action.data),
                                        asio::redirect_error(asio::use_awaitable, ec));
          break;
        case SpeechAction::Kind::Close:
          co_await conn->ws.async_close(websocket::close_code::normal,
                                        asio::redirect_error(asio::use_awaitable, ec));
          conn->stalled = true;
          break;
        case SpeechAction::Kind::Drop:
          // Closes the TCP socket below TLS. The read pending in serve then fails, which counts
          // the disconnect.
          beast::get_lowest_layer(conn->ws).close(ec);
          conn->stalled = true;
          break;
        case SpeechAction::Kind::Stall: conn->stalled = true; break;
      }
    }
  }

  // ready runs with mutex held, so it must not call received() or the counter getters, which lock
  // the same mutex.
  bool wait(const std::function<bool()>& ready, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, ready);
  }
};

SpeechStandin::SpeechStandin(SpeechScript script) : impl_(std::make_unique<Impl>(std::move(script))) {}
SpeechStandin::~SpeechStandin() = default;

std::uint16_t SpeechStandin::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string SpeechStandin::url(std::string_view host) const {
  return "wss://" + std::string(host) + ":" + std::to_string(port()) + "/transcribe-websocket";
}

std::vector<Received> SpeechStandin::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

// A later wait_until sees only what arrived since; the connection counters are kept.
void SpeechStandin::forget_received() {
  std::lock_guard lock(impl_->mutex);
  impl_->received.clear();
  impl_->received.shrink_to_fit();
}

std::size_t SpeechStandin::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

std::size_t SpeechStandin::disconnects() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->disconnects;
}

bool SpeechStandin::wait_until(const std::function<bool(const std::vector<Received>&)>& ready,
                               std::chrono::milliseconds limit) const {
  return impl_->wait([&] { return ready(impl_->received); }, limit);
}

bool SpeechStandin::wait_for_connections(std::size_t n, std::chrono::milliseconds limit) const {
  return impl_->wait([&] { return impl_->connections >= n; }, limit);
}

bool SpeechStandin::wait_for_disconnects(std::size_t n, std::chrono::milliseconds limit) const {
  return impl_->wait([&] { return impl_->disconnects >= n; }, limit);
}

std::uint16_t refused_port() {
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace test_support::standins
