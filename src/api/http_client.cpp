/*
 * Performs one blocking HTTPS request through libcurl and returns its status and body, or an error
 * code for a transport failure; an HTTP status such as 404 is still a normal result. Each call has
 * its own curl handle and a Sink, which the callbacks use to collect the body, enforce the size
 * limit and notice that the network was closed. transport_error then combines curl's code with
 * what the Sink recorded. The calls of one client have only its configuration and share handle in
 * common, and the mutexes in Impl guard the latter.
 */
#include "api/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <mutex>

#include <fmt/core.h>

#include "api/error_codes.hpp"
#include "utils/error_codes.hpp"

namespace api {

namespace {

// Shared by all clients in the process, so that curl's global set-up runs once even when several
// are constructed at the same time.
std::once_flag GLOBAL_INIT;

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using List = std::unique_ptr<curl_slist, ListFree>;

// The state of one request, reached from curl's callbacks through a raw pointer. It must stay at
// the same address until curl_easy_perform returns.
struct Sink {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  const std::atomic<bool>* closed = nullptr;  // the client's network, closed at quit
  std::string body;
  bool too_large = false;
  bool started = false;

  // Called for the first piece of the body and again at the end of perform, so that an empty
  // answer is announced as well; the flag limits on_start to one call.
  void start() {
    if (started) return;
    started = true;
    if (!request->on_start) return;
    // Curl reports -1 for an unknown length, which becomes nullopt; a declared length of 0 is
    // passed on as 0.
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    request->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }

  bool ended() const { return closed != nullptr && closed->load(); }
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Written as a subtraction so that no sum can overflow; the first test keeps the subtraction
  // from wrapping. With a limit of 100 and 60 bytes held, 40 more fit and 41 are refused.
  if (bytes > sink.request->max_bytes || sink.body.size() > sink.request->max_bytes - bytes) {
    sink.too_large = true;
    // Taking fewer bytes than offered makes curl abort with a write error; the flag set above is
    // what lets transport_error name the real cause.
    return 0;
  }
  sink.start();
  sink.body.append(data, bytes);
  if (sink.request->on_chunk) sink.request->on_chunk(bytes);
  return bytes;
}

// A non-zero return makes curl abort the transfer with CURLE_ABORTED_BY_CALLBACK, which is then
// reported as CANCELLED.
int check_cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const Sink*>(user)->ended() ? 1 : 0;
}

utils::Error transport_error(CURLcode code, const Sink& sink, const char* detail) {
  const std::string text = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  // Tested before the code, because a refused write would otherwise end up as TRANSPORT in the
  // default case.
  if (sink.too_large) return {utils::TOO_LARGE, fmt::format("answer larger than {} bytes", sink.request->max_bytes)};
  switch (code) {
    // Curl uses this code for the connect limit, the total limit and the low-speed limit alike.
    case CURLE_OPERATION_TIMEDOUT:
      return {utils::TIMEOUT, text};
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      return {CONNECT, text};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return {TLS, text};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return {INVALID_URL, text};
    case CURLE_ABORTED_BY_CALLBACK:
      return {CANCELLED, text};
    default:
      return {TRANSPORT, text};
  }
}

}  // namespace

// The share handle keeps one connection cache, DNS cache and TLS session cache for every
// request; curl calls the lock callbacks around each use from the requesting threads.
struct HttpClient::Impl {
  utils::NetConfig trust;
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by curl's own enumeration, so that a DNS
  // lookup does not wait for the connection cache.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

HttpClient::HttpClient(utils::NetConfig trust) : impl_(std::make_unique<Impl>()) {
  std::call_once(GLOBAL_INIT, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->trust = std::move(trust);
  impl_->share = curl_share_init();
  // Without a share handle the client still works; perform then leaves the option unset and its
  // requests share no caches.
  if (impl_->share == nullptr) return;
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  // The callbacks get this raw pointer back. Impl lives on the heap, so its address stays fixed as
  // long as the client exists.
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
  // Curl takes the locks during this clean-up, so it has to run while Impl and its mutexes still
  // exist.
  if (impl_->share != nullptr) curl_share_cleanup(impl_->share);
}

utils::Result<HttpResponse> HttpClient::perform(const HttpRequest& request) const {
  Easy easy(curl_easy_init());
  if (!easy)
    return utils::fail(TRANSPORT, std::string("curl_easy_init failed: ") + curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* h = easy.get();
  Sink sink{h, &request, impl_->trust.closed.get()};
  if (sink.ended()) return utils::fail(CANCELLED, "ended before it was sent");
  std::array<char, CURL_ERROR_SIZE> error{};

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Keeps curl from using signals for time-outs, which is needed when requests run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A redirect comes back as an ordinary 3xx answer, and the bearer is not sent on to another
  // address.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (impl_->trust.ca_file) {
    curl_easy_setopt(h, CURLOPT_CAINFO, impl_->trust.ca_file->c_str());
    // The configured CA is then the only anchor: no system folder of certificates.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.low_speed_bytes_per_s > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes_per_s));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_window.count()));
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Stops an answer whose declared length is too large; write_body counts the bytes for those that
  // declare none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (sink.closed != nullptr) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &check_cancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    // Curl skips the progress callback by default, so without this line closing the network would
    // not interrupt a running request.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  if (impl_->share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // The explicit size lets a body such as audio contain zero bytes. Curl does not copy the data
    // set below, so the request must stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }

  curl_slist* raw = nullptr;
  for (const auto& header : request.headers) raw = curl_slist_append(raw, header.c_str());
  // An empty Expect keeps curl from waiting for "100 Continue" on larger bodies.
  raw = curl_slist_append(raw, "Expect:");
  // The list copies each string, so the temporary may go away at once.
  if (request.bearer) raw = curl_slist_append(raw, ("Authorization: Bearer " + *request.bearer).c_str());
  List headers(raw);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // Curl can refuse a declared length before write_body runs, so the flag is set here to give
    // both routes the same error.
    if (code == CURLE_FILESIZE_EXCEEDED) sink.too_large = true;
    return std::unexpected(transport_error(code, sink, error.data()));
  }
  sink.start();
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{static_cast<std::uint16_t>(status), std::move(sink.body)};
}

}  // namespace api
