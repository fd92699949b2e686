/*
 * Runs an HTTPS server on one I/O thread, with a coroutine per connection. For each request serve
 * logs it through record, asks decide for a reply and then carries out what the reply asks for: a
 * cut, a gate, silence, a delay or a slow body. decide takes a pushed reply first, then a standing
 * one, then the built-in behaviour in service_locked, which checks the tokens handed out at
 * registration. The test's threads change replies, tokens and the gate while the server runs, so
 * that state is guarded by the Impl's mutex.
 */
#include "support/standins/web/web_standin.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <openssl/rand.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "support/tls/test_pki.hpp"

namespace test_support::standins {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

// Beast's own limit for a request body is 1 MB, too small for long audio. This one, 67,108,864
// bytes, lies above the 20,000,000 that a session answer announces as max_bytes.
constexpr std::size_t BODY_LIMIT = 64 * 1024 * 1024;

// Guards ISSUED. issue_secret takes it while its caller holds an Impl's mutex, so code holding
// this one must not go on to lock an Impl.
std::mutex ISSUED_MUTEX;
std::vector<std::string> ISSUED;  // every secret any stand-in handed out in this process

// Gives two digits per byte, high half first: the byte 0x3f becomes "3f", and 16 bytes become 32
// characters.
std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

// Session keys pass through here as well as device tokens, so all_issued_tokens() lists both.
std::string issue_secret(std::string_view prefix) {
  std::string secret = std::string(prefix) + random_hex(16);
  std::lock_guard lock(ISSUED_MUTEX);
  ISSUED.push_back(secret);
  return secret;
}

asio::awaitable<void> sleep(std::chrono::milliseconds d) {
  if (d.count() <= 0) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

WebReply json_reply(const Json& body, unsigned status = 200) {
  return WebReply{.status = status, .body = body.dump()};
}

WebReply error_reply(unsigned status, std::string_view code) {
  return json_reply(Json{{"error", code}}, status);
}

}  // namespace

// The scheme is matched with its exact case and one space. Without it the result is empty, which
// is not a valid token, as issued ones start with "tok_".
std::string WebRequest::bearer() const {
  constexpr std::string_view PREFIX = "Bearer ";
  if (!std::string_view(authorization).starts_with(PREFIX)) return {};
  return authorization.substr(PREFIX.size());
}

// Returns the first match as it was sent, without percent-decoding. For "/p?a=x%20y&b", "a" gives
// "x%20y" and "b" gives an empty string, the same as a key that is not there.
std::string WebRequest::query(std::string_view key) const {
  const auto mark = target.find('?');
  if (mark == std::string::npos) return {};
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

struct WebStandin::Impl {
  asio::io_context ioc;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{ioc};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<WebRequest> log;
  // One-time replies by method and path, used up in the order they were pushed.
  std::map<std::pair<std::string, std::string>, std::deque<WebReply>> pushed;
  std::map<std::pair<std::string, std::string>, WebReply> standing;
  std::set<std::string> valid_tokens;
  // Device tokens handed out by this server; logging out or revoking does not take them off the
  // list.
  std::vector<std::string> issued;
  std::chrono::milliseconds register_delay{0};
  std::function<WebReply(const WebRequest&)> upload_answer;
  // Kept as text: GET /api/me sends it unchanged, while the registration answer parses it, so it
  // must be valid JSON.
  std::string me = R"({"now":"2026-12-16T04:00:00Z","email":null,"dictionary":[],"min_version":"3.0.0",)"
                   R"("email_verified":false})";
  std::size_t registrations = 0;
  std::size_t registering = 0;
  std::size_t max_registering = 0;
  std::size_t sessions = 0;
  // Permits are saved up: a gate opened before the gated reply is due lets that reply straight
  // through.
  std::size_t gate_permits = 0;

  explicit Impl(const WebOptions& options) {
    const auto& pki = tls::TestPki::get();
    switch (options.cert) {
      case WebOptions::Cert::Untrusted:
        tls::use_identity(tls, pki.untrusted_leaf());
        break;
      case WebOptions::Cert::WrongName:
        tls::use_identity(tls, pki.wrong_name_leaf());
        break;
      case WebOptions::Cert::Trusted:
        tls::use_identity(tls, pki.leaf());
        break;
    }
    // Port 0 lets the system choose a free port, which port() reads back.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    // Gives the io_context work before the thread calls run(), which would otherwise return at
    // once.
    asio::co_spawn(ioc, accept_loop(), asio::detached);
    thread = std::thread([this] { ioc.run(); });
  }

  ~Impl() {
    // stop() ends run() even with connections open or replies held; the thread must be joined
    // before the members it uses are destroyed.
    asio::post(ioc, [this] { ioc.stop(); });
    thread.join();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      // Its own coroutine, so a held, gated or delayed reply does not keep other connections
      // waiting.
      asio::co_spawn(ioc, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    boost::system::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // Lives as long as the connection, because a read may already have taken in bytes of the next
    // request.
    beast::flat_buffer buffer;
    for (;;) {
      // A parser handles a single message, so each request needs a new one.
      http::request_parser<http::string_body> parser;
      parser.body_limit(BODY_LIMIT);
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      auto& req = parser.get();
      // Logged before it is answered: wait_for_requests can return while the client is still
      // waiting for its reply.
      WebRequest request = record(req);
      const bool is_register = request.method == "POST" && request.path == "/api/device/register";
      // Begun before the reply is chosen, so time spent at the gate or in a delay counts as
      // registration in progress.
      if (is_register) begin_registration();
      WebReply reply = decide(request);
      if (reply.drop) {
        // Cut off inside the answer's head: a bare close before any byte would be retried by
        // the client on a fresh connection, as HTTP allows for a reused one.
        if (is_register) end_registration();
        // The head is complete and promises 64 body bytes, but only one follows, so the client has
        // an answer it cannot finish.
        static constexpr std::string_view CUT = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n{";
        co_await asio::async_write(stream, asio::buffer(CUT), asio::redirect_error(asio::use_awaitable, ec));
        // Leaves without the TLS shutdown below; the socket closes as the stream is destroyed.
        co_return;
      }
      // Comes before hold and delay: a held reply that is gated still uses up a permit, and a
      // delay starts only once the gate is passed.
      if (reply.gated) co_await pass_gate();
      if (reply.hold) {
        // Keep the connection without answering; the next read ends when the client leaves.
        if (is_register) end_registration();
        continue;
      }
      co_await sleep(reply.delay);
      http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
      res.set(http::field::content_type, reply.content_type);
      // set() replaces a field of the same name, so a reply's headers can override the content
      // type above.
      for (const auto& [name, value] : reply.headers) res.set(name, value);
      res.keep_alive(req.keep_alive());
      res.body() = std::move(reply.body);
      // Derives Content-Length from the body, so it has to follow the line that fills it.
      res.prepare_payload();
      if (reply.trickle.count() > 0) {
        co_await trickle(stream, res, reply.trickle);
        break;
      }
      co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      // After the write, so two registrations overlap until the first answer has been sent.
      if (is_register) end_registration();
      if (ec || !res.keep_alive()) break;
    }
    // Tells the client at the TLS level that the connection ended on purpose and was not cut off.
    co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
  }

  // Sends the head normally, then the body in pieces with a pause after each. Writing the raw
  // bytes works because prepare_payload has set a Content-Length, so no chunk framing is needed.
  // res is used by reference and must outlive the coroutine; serve awaits it.
  static asio::awaitable<void> trickle(beast::ssl_stream<beast::tcp_stream>& stream,
                                       http::response<http::string_body>& res, std::chrono::milliseconds every) {
    boost::system::error_code ec;
    http::response_serializer<http::string_body> head(res);
    co_await http::async_write_header(stream, head, asio::redirect_error(asio::use_awaitable, ec));
    const std::string& body = res.body();
    for (std::size_t at = 0; at < body.size() && !ec; at += TRICKLE_PIECE) {
      // The last piece may be shorter: a body one byte longer than two pieces takes three writes,
      // the third of one byte.
      const std::size_t piece = std::min(TRICKLE_PIECE, body.size() - at);
      co_await asio::async_write(stream, asio::buffer(body.data() + at, piece),
                                 asio::redirect_error(asio::use_awaitable, ec));
      co_await sleep(every);
    }
  }

  WebRequest record(const http::request<http::string_body>& req) {
    WebRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    // "/a?b=1" gives "/a"; without a question mark find returns npos and the whole target is kept.
    r.path = r.target.substr(0, r.target.find('?'));
    r.authorization = std::string(req[http::field::authorization]);
    r.content_type = std::string(req[http::field::content_type]);
    r.body = req.body();
    {
      std::lock_guard lock(mutex);
      log.push_back(r);
    }
    changed.notify_all();
    // A copy, as forget_requests may empty the log while the request is still being answered.
    return r;
  }

  // Polls: the gate is opened from the test's thread, outside the io_context.
  asio::awaitable<void> pass_gate() {
    for (;;) {
      {
        // The lock must be released before the sleep: kept across it, open_gate could not get in,
        // and other connections on this thread would block on it.
        std::lock_guard lock(mutex);
        if (gate_permits > 0) {
          --gate_permits;
          co_return;
        }
      }
      co_await sleep(std::chrono::milliseconds(2));
    }
  }

  void begin_registration() {
    std::lock_guard lock(mutex);
    ++registrations;
    // The counter is raised first, so the peak includes this registration: one that starts while
    // another is open makes it 2.
    max_registering = std::max(max_registering, ++registering);
  }
  void end_registration() {
    std::lock_guard lock(mutex);
    --registering;
  }

  // Replies are looked up by method and path; the query string plays no part.
  WebReply decide(const WebRequest& r) {
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(r.method, r.path);
    // A used-up queue stays in the map, hence the check for an empty one.
    if (auto it = pushed.find(key); it != pushed.end() && !it->second.empty()) {
      WebReply reply = std::move(it->second.front());
      it->second.pop_front();
      return reply;
    }
    if (auto it = standing.find(key); it != standing.end()) return it->second;
    return service_locked(r);
  }

  // The _locked functions expect the caller to hold mutex and must not lock it again.
  std::string issue_token_locked() {
    std::string token = issue_secret("tok_");
    valid_tokens.insert(token);
    issued.push_back(token);
    return token;
  }

  // Each call issues a new token and leaves earlier ones valid.
  WebReply register_resp_locked(bool attached) {
    return json_reply(Json{{"device_token", issue_token_locked()}, {"me", Json::parse(me)}, {"attached", attached}});
  }

  // The service's own behaviour, for whatever a test did not script.
  WebReply service_locked(const WebRequest& r) {
    // Handled before the token check, since a new client has no token yet. The delay applies to
    // this built-in answer only, not to a pushed or standing one.
    if (r.method == "POST" && r.path == "/api/device/register") {
      WebReply reply = register_resp_locked(false);
      reply.delay = register_delay;
      return reply;
    }
    // Comes before the paths are looked at, so an unknown path without a valid token answers 401
    // and not 404.
    if (!valid_tokens.contains(r.bearer())) return error_reply(401, "unauthorized");
    // Does not throw on malformed JSON: the result is then a discarded value, which is_object()
    // below turns down.
    const auto body = Json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
    if (r.path == "/api/me" && r.method == "GET") return WebReply{.body = me};
    // The body is not looked at, so whatever code is sent is accepted. The caller gets a second
    // token, and the one it used stays valid.
    if (r.method == "POST" && (r.path == "/api/device/link/verify" || r.path == "/api/device/google/verify")) {
      return register_resp_locked(true);
    }
    if (r.method == "POST" && r.path == "/api/device/google/start") {
      return json_reply(Json{{"url", "https://accounts.google.com/o/oauth2/v2/auth?state=standin"}});
    }
    if (r.method == "POST" && r.path == "/api/device/logout") {
      // Ends this token alone; the next request that uses it gets a 401.
      valid_tokens.erase(r.bearer());
      return json_reply(Json::object());
    }
    if (r.method == "POST" && r.path == "/api/support/app") return json_reply(Json{{"id", "standin-receipt-0001"}});
    if (r.method == "POST" && r.path == "/api/stt/session") {
      // Ids count up from sess_1 for each server.
      const std::string id = "sess_" + std::to_string(++sessions);
      return json_reply(Json{{"session_id", id},
                             {"transport", "stream"},
                             {"ws_url", "wss://127.0.0.1:9/transcribe-websocket"},
                             {"api_key", issue_secret("key_")},
                             {"max_seconds", 300},
                             {"upload_url", "/api/stt/upload/" + id},
                             {"max_bytes", 20'000'000}});
    }
    if (r.method == "POST" && r.path == "/api/polish") {
      // Echoes raw_text back unchanged; if it is absent or not a string, the text is empty.
      const std::string raw = body.is_object() && body.value("raw_text", Json()).is_string()
                                  ? body["raw_text"].get<std::string>()
                                  : std::string();
      return json_reply(Json{{"text", raw}, {"polished", true}, {"mode", nullptr}, {"fallback_reason", nullptr}});
    }
    if (r.method == "POST" && r.path.starts_with("/api/stt/upload/")) {
      // Runs with mutex held, so the function must not call this object's locking methods.
      if (upload_answer) return upload_answer(r);
      // A WAV file of 16 kHz 16-bit mono: 32 bytes per millisecond after the header.
      const std::size_t audio_ms = r.body.size() > 44 ? (r.body.size() - 44) / 32 : 0;
      // 16 is the length of "/api/stt/upload/", which leaves the session id. A body of 3244 bytes
      // gives (3244 - 44) / 32 = 100 ms; one of 44 bytes or fewer gives 0, as the unsigned
      // subtraction would otherwise wrap around.
      return json_reply(Json{{"session_id", r.path.substr(16)}, {"raw_text", ""}, {"audio_ms", audio_ms}});
    }
    // Requests that need only an empty object for an answer; their bodies are not checked, but
    // they are in the log.
    const bool plain_ok = (r.method == "POST" && (r.path == "/api/device/link/start" || r.path == "/api/stt/settle" ||
                                                  r.path == "/api/telemetry" || r.path == "/api/pet")) ||
                          (r.method == "PUT" && r.path == "/api/me/settings") ||
                          (r.method == "GET" && r.path == "/api/pet");
    if (plain_ok) return json_reply(Json::object());
    return error_reply(404, "not_found");
  }
};

WebStandin::WebStandin(WebOptions options) : impl_(std::make_unique<Impl>(options)) {}
WebStandin::~WebStandin() = default;

std::uint16_t WebStandin::port() const {
  return impl_->acceptor.local_endpoint().port();
}

std::string WebStandin::origin() const {
  return "https://127.0.0.1:" + std::to_string(port());
}

void WebStandin::push(std::string method, std::string path, WebReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->pushed[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

// Replaces an earlier standing reply for the same method and path. Pushed ones still go first.
void WebStandin::set(std::string method, std::string path, WebReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->standing[{std::move(method), std::move(path)}] = std::move(reply);
}

// Asked only when the token is valid and no pushed or standing reply matches. An empty function
// brings back the built-in answer.
void WebStandin::on_upload(std::function<WebReply(const WebRequest&)> answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->upload_answer = std::move(answer);
}

// Read when a reply is chosen, so a registration already waiting keeps its old delay.
void WebStandin::set_register_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  impl_->register_delay = delay;
}

void WebStandin::set_me(std::string me_json) {
  std::lock_guard lock(impl_->mutex);
  impl_->me = std::move(me_json);
}

// Clients get a 401 from the built-in service until they register again; scripted replies are not
// affected.
void WebStandin::revoke_all() {
  std::lock_guard lock(impl_->mutex);
  impl_->valid_tokens.clear();
}

void WebStandin::open_gate() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->gate_permits;
}

std::vector<WebRequest> WebStandin::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Later waits count from zero again, while the registration counters carry on.
void WebStandin::forget_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  impl_->log.shrink_to_fit();
}

std::vector<WebRequest> WebStandin::requests(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<WebRequest> out;
  for (const auto& r : impl_->log) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

std::size_t WebStandin::registrations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->registrations;
}

std::size_t WebStandin::max_concurrent_registrations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->max_registering;
}

std::vector<std::string> WebStandin::issued_tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->issued;
}

std::vector<std::string> WebStandin::all_issued_tokens() {
  std::lock_guard lock(ISSUED_MUTEX);
  return ISSUED;
}

// The path is compared without its query. Waiting releases the mutex, so record can add to the log
// and wake this check; requests already logged count too, and the result is false if the limit
// passes first.
bool WebStandin::wait_for_requests(std::string_view path, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] {
    std::size_t count = 0;
    for (const auto& r : impl_->log) count += r.path == path ? 1 : 0;
    return count >= n;
  });
}

}  // namespace test_support::standins
