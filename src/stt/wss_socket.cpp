/*
 * Carries one WebSocket over TLS, with reads, writes and timers sharing state on a single strand
 * instead of a lock. After creation, open must succeed before sending or starting the reader. The
 * reader queues events and signals; the consumer takes events until none is left, then waits. Each
 * open, send and close has a deadline whose expiry cuts the TCP connection, which makes the
 * pending operation complete with an error.
 */
#include "stt/wss_socket.hpp"

#include <deque>
#include <functional>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "stt/texts.hpp"
#include "stt/ws_url.hpp"

namespace stt {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::any_io_executor>;
using Ws = websocket::stream<asio::ssl::stream<tcp::socket>>;

namespace {

// Makes an awaited operation report through ec instead of throwing; ec must outlive the await.
constexpr auto use = [](boost::system::error_code& ec) {
  return asio::redirect_error(asio::use_awaitable, ec);
};

std::optional<asio::ssl::context> make_tls(const utils::NetConfig& net) {
  try {
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_peer);
    // A configured CA file replaces the default verify paths rather than adding to them. If it
    // cannot be loaded, the result is empty and create returns null.
    if (net.ca_file) {
      tls.load_verify_file(net.ca_file->string());
    } else {
      tls.set_default_verify_paths();
    }
    return tls;
  } catch (const boost::system::system_error&) {
    return std::nullopt;
  }
}

// SNI for names (never for addresses) and the peer check against the name or address.
bool set_peer_identity(SSL* ssl, const WsUrl& url) {
  if (url.host_is_ip) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url.host.c_str()) == 1;
  }
  // A wildcard must fill a whole label: "*.example.com" can match, "a*.example.com" cannot.
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, url.host.c_str()) == 1 &&
         SSL_set1_host(ssl, url.host.c_str()) == 1;
}

}  // namespace

struct WssSocket::Impl {
  Impl(Strand s, utils::Clock& c, asio::ssl::context t)
      : strand(s), clock(c), tls(std::move(t)), resolver(s), ws(s, tls),
        wake(s, asio::steady_timer::time_point::max()) {}

  Strand strand;
  utils::Clock& clock;
  asio::ssl::context tls;  // outlives the stream built on it
  tcp::resolver resolver;
  Ws ws;
  asio::steady_timer wake;  // never expires; cancelled to wake the waiter
  // Remembers a notification that came while nobody was waiting.
  bool signalled = false;
  std::deque<SocketEvent> events;

  tcp::socket& tcp_socket() { return beast::get_lowest_layer(ws); }
  // Closes without a WebSocket close frame. Errors are ignored because the socket may not be open
  // or connected.
  void cut() {
    boost::system::error_code ignored;
    tcp_socket().shutdown(tcp::socket::shutdown_both, ignored);
    tcp_socket().close(ignored);
  }

  // Tries the resolved endpoints in order. timed_out is a reference because the deadline sets it
  // while this coroutine is suspended.
  asio::awaitable<bool> connect(const tcp::resolver::results_type& endpoints, const bool& timed_out) {
    boost::system::error_code ec = asio::error::host_not_found;
    for (const auto& entry : endpoints) {
      // The deadline closes only the current socket; without this check the loop would open a
      // fresh one for the next endpoint after time ran out.
      if (timed_out) co_return false;
      tcp_socket().close(ec);
      // Reopened for each endpoint, since the next one may be of the other IP version.
      tcp_socket().open(entry.endpoint().protocol(), ec);
      if (ec) continue;
      co_await tcp_socket().async_connect(entry.endpoint(), use(ec));
      if (ec) continue;
      // The finalize message is small and follows the last audio at once: with Nagle's
      // algorithm it would wait for the peer's (delayed) acknowledgement of that audio.
      tcp_socket().set_option(tcp::no_delay(true), ec);
      co_return true;
    }
    co_return false;
  }

  // The bytes are not copied and must stay valid until the await ends. The stream allows one write
  // at a time, so a send must finish before the next begins. A write that runs out of time cuts
  // the connection, so the socket cannot be used for another send.
  asio::awaitable<bool> write(asio::const_buffer data, bool text, utils::Clock::Duration limit,
                              WssSocket& self) {
    auto guard = self.deadline(clock.now() + limit, [this] { cut(); });
    ws.text(text);
    boost::system::error_code ec;
    co_await ws.async_write(data, use(ec));
    co_return !ec;
  }
};

std::shared_ptr<WssSocket> WssSocket::create(const asio::any_io_executor& executor,
                                             utils::Clock& clock, const utils::NetConfig& net) {
  auto tls = make_tls(net);
  if (!tls) return nullptr;
  auto impl = std::make_unique<Impl>(asio::make_strand(executor), clock, std::move(*tls));
  // Must be owned by a shared_ptr, because deadlines and the reader obtain pointers to it from
  // itself.
  return std::shared_ptr<WssSocket>(new WssSocket(std::move(impl)));
}

WssSocket::WssSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
WssSocket::~WssSocket() = default;

utils::Clock& WssSocket::clock() const { return impl_->clock; }
asio::any_io_executor WssSocket::executor() const { return impl_->strand; }

WssSocket::Deadline::Deadline(utils::Clock& clock, utils::Clock::CallId id, std::shared_ptr<bool> armed)
    : clock_(clock), id_(id), armed_(std::move(armed)) {}

// The flag is cleared because cancelling cannot recall work already posted to the strand; that
// work then finds it false. It is a plain bool, so guards must be destroyed on the strand.
WssSocket::Deadline::~Deadline() {
  *armed_ = false;
  clock_.cancel(id_);
}

// The caller must hold the returned guard, as dropping it disarms the call. The weak pointer keeps
// a pending timer from prolonging the socket's life.
std::unique_ptr<WssSocket::Deadline> WssSocket::deadline(utils::Clock::Instant at,
                                                         std::function<void()> fn) {
  auto armed = std::make_shared<bool>(true);
  // The clock calls from its own thread (or a test's advance); the work hops onto the
  // strand and runs only while the guard still exists there.
  auto call = [strand = impl_->strand, armed, fn = std::move(fn), keep = weak_from_this()] {
    asio::post(strand, [armed, fn, keep] {
      if (auto self = keep.lock(); self && *armed) fn();
    });
  };
  const auto id = impl_->clock.call_at(at, std::move(call));
  return std::make_unique<Deadline>(impl_->clock, id, std::move(armed));
}

// Runs resolving, connecting, TLS and the WebSocket handshake under one shared time limit,
// skipping the remaining steps after a failure. An empty result means success; otherwise it is the
// failure text.
asio::awaitable<std::optional<std::string_view>> WssSocket::open(const WsUrl& url,
                                                                 utils::Clock::Duration limit) {
  Impl& m = *impl_;
  bool timed_out = false;
  // Declared after timed_out so that it is destroyed first and the captured reference stays valid.
  // The callback does not know which step is pending, so it stops both the resolver and the
  // socket.
  auto guard = deadline(m.clock.now() + limit, [&m, &timed_out] {
    timed_out = true;
    m.resolver.cancel();
    m.cut();
  });
  boost::system::error_code ec;
  // GCC 12 mishandles co_await inside && and ?:, so each await stands alone.
  const auto endpoints = co_await m.resolver.async_resolve(url.host, url.port, use(ec));
  bool ok = !ec;
  if (ok) ok = co_await m.connect(endpoints, timed_out);
  // Must precede the TLS handshake, which sends the server name and checks the certificate.
  if (ok) ok = set_peer_identity(m.ws.next_layer().native_handle(), url);
  if (ok) {
    co_await m.ws.next_layer().async_handshake(asio::ssl::stream_base::client, use(ec));
    ok = !ec;
  }
  if (ok) {
    co_await m.ws.async_handshake(url.host_header, url.target, use(ec));
    ok = !ec;
  }
  if (ok) co_return std::nullopt;
  co_return timed_out ? texts::WS_OPEN_TIMEOUT : texts::WS_OPEN_FAILED;
}

asio::awaitable<bool> WssSocket::send_text(std::string_view text, utils::Clock::Duration limit) {
  const bool sent = co_await impl_->write(asio::buffer(text.data(), text.size()), true, limit, *this);
  co_return sent;
}

asio::awaitable<bool> WssSocket::send_binary(std::span<const std::byte> data,
                                             utils::Clock::Duration limit) {
  const bool sent = co_await impl_->write(asio::buffer(data.data(), data.size()), false, limit, *this);
  co_return sent;
}

// Sends a close frame without a code and waits for the peer's closing reply; past the limit the
// connection is cut. The outcome is not reported.
asio::awaitable<void> WssSocket::send_close(utils::Clock::Duration limit) {
  Impl& m = *impl_;
  auto guard = deadline(m.clock.now() + limit, [&m] { m.cut(); });
  boost::system::error_code ec;
  co_await m.ws.async_close(websocket::close_code::none, use(ec));
}

void WssSocket::start_reader() {
  // The socket is passed as a parameter, not captured: the lambda object is gone once start_reader
  // returns, while parameters live in the coroutine frame. The reader thus keeps the socket alive
  // until a read fails. Start it only once, as the stream allows a single read at a time.
  auto reader = [](std::shared_ptr<WssSocket> self) -> asio::awaitable<void> {
    Impl& m = *self->impl_;
    beast::flat_buffer buffer;
    for (;;) {
      boost::system::error_code ec;
      co_await m.ws.async_read(buffer, use(ec));
      if (ec) {
        // Ended means a WebSocket close was completed, Failed covers other read errors. Either one
        // is the reader's last event.
        m.events.push_back({ec == websocket::error::closed ? SocketEvent::Kind::Ended
                                                            : SocketEvent::Kind::Failed,
                            {}});
        self->notify();
        co_return;
      }
      // Binary messages are discarded without waking the consumer.
      if (m.ws.got_text()) {
        m.events.push_back({SocketEvent::Kind::Text, beast::buffers_to_string(buffer.data())});
        self->notify();
      }
      // Reads append to the buffer, so without this the next event would repeat the earlier
      // message.
      buffer.consume(buffer.size());
    }
  };
  asio::co_spawn(impl_->strand, reader(shared_from_this()), asio::detached);
}

std::optional<SocketEvent> WssSocket::next_event() {
  if (impl_->events.empty()) return std::nullopt;
  SocketEvent event = std::move(impl_->events.front());
  impl_->events.pop_front();
  return event;
}

asio::awaitable<void> WssSocket::wait() {
  Impl& m = *impl_;
  // A notification sent before the wait returns at once instead of being lost. Several can merge
  // into one wake-up, so the consumer should empty the queue each time.
  if (!m.signalled) {
    m.wake.expires_at(asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    // Being cancelled is the normal way to wake, so the error is ignored.
    co_await m.wake.async_wait(use(ec));
  }
  m.signalled = false;
}

// Touches the flag and timer directly and so must run on the strand; other threads go through the
// posting variant below.
void WssSocket::notify() {
  impl_->signalled = true;
  impl_->wake.cancel();
}

void WssSocket::notify_from_any_thread() {
  asio::post(impl_->strand, [keep = weak_from_this()] {
    if (auto self = keep.lock()) self->notify();
  });
}

// With the connection cut, a pending read fails, which ends the reader and releases its hold on
// the socket.
void WssSocket::drop() { impl_->cut(); }

}  // namespace stt
