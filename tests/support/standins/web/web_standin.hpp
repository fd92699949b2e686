#pragma once
// A stand-in of the product's web service over HTTPS on 127.0.0.1, with a certificate of
// the per-run test CA. It answers every path the client uses the way the service does
// (registration issues fresh tokens, authenticated paths want a token it issued), and a
// test can script any path: status, body, delay, a hold past the client's time-out, a
// one-off 401, non-JSON bodies, redirects, a dropped connection, an answer held until the
// test lets it go. It records every request and counts
// concurrent registrations.
//
//   WebStandin web;
//   web.push("GET", "/api/me", {.status = 401, .body = R"({"error":"unauthorized"})"});
//   ... client origin = web.origin(), trust = TestPki::get().ca_file()
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support::standins {

struct WebReply {
  unsigned status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "/elsewhere"}
  std::chrono::milliseconds delay{0};                        // real time before answering
  bool hold = false;   // never answer; the connection stays open until the client gives up
  bool drop = false;   // cut the connection off in the middle of the answer (out of reach)
  bool gated = false;  // answer only once the test opens the gate (open_gate)
  // Above zero: the body goes out in pieces of TRICKLE_PIECE bytes, this long apart (real
  // time), after the head; the connection closes after the last piece.
  std::chrono::milliseconds trickle{0};
};

inline constexpr std::size_t TRICKLE_PIECE = 4096;

struct WebRequest {
  std::string method;
  std::string path;  // target without the query
  std::string target;
  std::string authorization;  // the whole header value, e.g. "Bearer tok_…"
  std::string content_type;
  std::string body;
  std::string bearer() const;  // the token of a "Bearer " authorization, else empty
  // The value of `key` in the query string as sent (not decoded); empty when absent.
  std::string query(std::string_view key) const;
};

struct WebOptions {
  enum class Cert { Trusted, Untrusted, WrongName };
  Cert cert = Cert::Trusted;
};

class WebStandin {
 public:
  explicit WebStandin(WebOptions options = {});
  ~WebStandin();
  WebStandin(const WebStandin&) = delete;
  WebStandin& operator=(const WebStandin&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "https://127.0.0.1:<port>"

  // Answers the next request to (method, path) with `reply`; pushed replies are used in
  // order, once each, before the standing behaviour.
  void push(std::string method, std::string path, WebReply reply);
  // Replaces the standing behaviour of (method, path).
  void set(std::string method, std::string path, WebReply reply);
  // Answers the recording uploads (POST /api/stt/upload/…) that nothing was pushed for.
  // Runs on the server's thread and must not call back into the stand-in. Without one an
  // upload answers an empty text for the audio it carried.
  void on_upload(std::function<WebReply(const WebRequest&)> answer);
  // Delays every registration answer (to make registrations overlap).
  void set_register_delay(std::chrono::milliseconds delay);
  // The account record the service answers (a JSON object's text).
  void set_me(std::string me_json);
  // Every token issued so far is rejected with 401 from now on.
  void revoke_all();
  // Lets one gated reply go out (the earliest waiting, or the next to arrive).
  void open_gate();

  std::vector<WebRequest> requests() const;
  std::vector<WebRequest> requests(std::string_view path) const;
  // Drops the requests logged so far; a count waited for afterwards starts from zero.
  void forget_requests();
  std::size_t registrations() const;
  std::size_t max_concurrent_registrations() const;
  std::vector<std::string> issued_tokens() const;
  // Every token any stand-in of this process issued, for the check that none reached a log.
  static std::vector<std::string> all_issued_tokens();

  // Waits (real time, bounded) until `n` requests to `path` have arrived.
  bool wait_for_requests(std::string_view path, std::size_t n,
                         std::chrono::milliseconds limit = std::chrono::seconds{10}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace test_support::standins
