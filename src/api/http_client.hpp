#pragma once
// The one HTTPS client of the web service, on libcurl: https only, the peer's certificate
// and host name verified (system trust store, or only the configured CA), no redirects,
// never verbose, a 3 s connect time-out, a total time-out per request and answers capped
// at 16 MiB. Connections are shared between requests. Blocking and thread-safe: callers
// run it on the runtime's blocking pool.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "utils/error.hpp"
#include "utils/net_config.hpp"

namespace api {

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{3000};
inline constexpr std::size_t MAX_ANSWER_BYTES = 16 * 1024 * 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // The bearer credential; sent in the Authorization header, never logged.
  std::optional<std::string> bearer;
  std::chrono::milliseconds timeout{10'000};
  std::chrono::milliseconds connect_timeout = CONNECT_TIMEOUT;
  // Gives up ("timeout") once the answer arrives slower than this many bytes per second
  // for the whole window; 0 never does.
  std::uint32_t low_speed_bytes_per_s = 0;
  std::chrono::seconds low_speed_window{0};
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  // Answers larger than this fail with "too_large" (downloads raise it).
  std::size_t max_bytes = MAX_ANSWER_BYTES;
  // When set, sees the answer's length before the first byte (nullopt when the server
  // sent none) and then every piece of the body as it arrives, on the calling thread.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::size_t length)> on_chunk;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
};

// Transport failure codes: "timeout", "tls" (handshake or verification), "connect",
// "too_large", "invalid_url", "cancelled", "transport". Details never hold the bearer.
class HttpClient {
 public:
  // Once `trust.closed` reads true, requests under way end with "cancelled" within about a
  // second (also while nothing arrives) and later ones are refused at once.
  explicit HttpClient(utils::NetConfig trust);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  [[nodiscard]] utils::Result<HttpResponse> perform(const HttpRequest& request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace api
