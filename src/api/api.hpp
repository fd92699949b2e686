#pragma once
// The one client of the product's web service. It owns the base origin, the HTTPS client,
// the device's authentication state and the cached account record. It registers the
// device on demand, sends authenticated JSON requests with the device token as bearer,
// registers again once when the service rejects the token, and refuses answers whose
// authentication context changed while they were in flight (401 "logged_out" while signed
// out, else 409 "auth_changed").
//
// Locks: the authentication lock before the keychain lock and before the cache lock; both
// held only for short state changes and the durable save, never across a network wait. The
// registration lock is asynchronous and is the only one held across a request.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_error.hpp"
#include "api/async_lock.hpp"
#include "api/dictation_records.hpp"
#include "api/http_client.hpp"
#include "api/keychain.hpp"
#include "api/records.hpp"
#include "api/unsettled.hpp"
#include "json/value.hpp"
#include "pet/records.hpp"
#include "runtime/async.hpp"

namespace platform {
class Identity;
class Keychain;
}  // namespace platform

namespace api {

inline constexpr std::string_view APP_VERSION = "4.0.0";

// Account events for the pet: `changed` true after an adoption (a new account), false
// after a registration or an account refresh.
using AccountListener = std::function<void(bool changed)>;

struct ApiDeps {
  runtime::Runtime& rt;
  platform::Keychain& keychain;
  const platform::Identity& identity;
  keychain::PrivateDir private_dir;
  std::string origin;      // normally api_base()
  utils::NetConfig trust;  // normally utils::net_config_from_env()
  std::string app_version = std::string(APP_VERSION);
  // Called outside every lock; must be quick. An adoption calls it before it returns.
  AccountListener on_account;
  // The run's book of unsettled speech sessions, borrowed for the client's life; null: a
  // book of the client's own that has no folder (reads empty, writes nothing).
  unsettled::Book* unsettled = nullptr;
  // Called under the authentication lock once an adoption passed its generation and
  // sign-in checks, stored or not: the account on this Mac changed. Must be quick and take
  // no lock of the client's.
  std::function<void()> on_account_moved;
};

// Applied to a request before it goes out: sets its body and content headers.
using BodyStep = std::function<void(HttpRequest&)>;
// The JSON body step: the document with "application/json", or an empty request.
BodyStep json_body(std::optional<json::Value> body);

struct TokenSnapshot {
  std::string token;
  std::uint64_t generation = 0;
};

class Api {
 public:
  // Loads the stored token (the start-up load of the credential store).
  explicit Api(ApiDeps deps);
  ~Api();
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  const std::string& origin() const { return origin_; }
  // The book of the speech sessions this device opened and has not seen closed.
  unsettled::Book& unsettled() { return unsettled_; }

  // The current generation, or 401 "logged_out" when the access rule refuses the call.
  [[nodiscard]] ApiResult<std::uint64_t> auth_snapshot(bool sign_in);
  // The token, after making sure it is stored durably. Blocking file and keychain work.
  [[nodiscard]] ApiResult<std::optional<std::string>> durable_token(std::uint64_t generation, bool sign_in);
  // Drops `sent` and erases its stored copies when it is still the token in memory;
  // answers the generation after that.
  [[nodiscard]] ApiResult<std::uint64_t> forget_token(std::uint64_t generation, bool sign_in, std::string_view sent);
  bool is_logged_out();
  // Start again after a sign-out: ordinary calls may register the device.
  void allow_register();
  // A sign-in command begins: sign-in calls may run while signed out. Answers the
  // generation the sign-in's calls belong to.
  std::uint64_t begin_sign_in();
  // The device sign-out: bumps the generation, enters the signed-out state, drops the token
  // and the cached account, and erases the stored copies. Answers the dropped token (for
  // revoking it at the service) or 507 "logout_storage_failed" / "logout_cleanup_failed";
  // the signed-out state is entered either way.
  [[nodiscard]] ApiResult<std::optional<std::string>> sign_out();
  struct DeviceSignOut {
    std::optional<std::string> token;       // the dropped token, for revoking it at the service
    std::optional<ApiError> storage_error;  // 507 "logout_storage_failed" / "logout_cleanup_failed"
  };
  // sign_out that keeps the dropped token even when the stored copies could not all be
  // erased. `while_locked` runs last under the authentication lock, so that what it
  // announces cannot be overtaken by a sign-in; it must not call back into the client.
  DeviceSignOut sign_out_device(const std::function<void()>& while_locked);
  std::optional<Me> cached_me();

  // One request, no authentication state involved: origin + path, the bearer when given.
  runtime::Task<ApiResult<json::Value>> send(std::string method, std::string path, std::optional<std::string> token,
                                             std::chrono::milliseconds timeout, BodyStep body);
  // A durable token, registering the device first when there is none.
  runtime::Task<ApiResult<std::string>> ensure_registered(std::uint64_t generation, bool sign_in);
  runtime::Task<ApiResult<TokenSnapshot>> registered_snapshot(bool sign_in);
  // The authenticated request chain: register if needed, send, register again once on 401.
  runtime::Task<ApiResult<json::Value>> send_registered(std::string method, std::string path,
                                                        std::optional<json::Value> body,
                                                        std::chrono::milliseconds timeout, std::uint64_t generation,
                                                        bool sign_in);
  // The chain with a body step of the caller's (the recording upload).
  runtime::Task<ApiResult<json::Value>> send_registered_with(std::string method, std::string path, BodyStep body,
                                                             std::chrono::milliseconds timeout,
                                                             std::uint64_t generation, bool sign_in);
  // The chain as an ordinary call.
  runtime::Task<ApiResult<json::Value>> send_json(std::string method, std::string path, std::optional<json::Value> body,
                                                  std::chrono::milliseconds timeout);
  // POST through the chain as an ordinary call.
  runtime::Task<ApiResult<json::Value>> request_json(std::string path, std::optional<json::Value> body,
                                                     std::chrono::milliseconds timeout);
  // send_json whose success is checked once more under the authentication lock (401
  // "logged_out" / 409 "auth_changed" when it moved); only then `update` may change the
  // cached record, when one is cached.
  runtime::Task<ApiResult<json::Value>> send_json_then_update(std::string method, std::string path,
                                                              std::optional<json::Value> body,
                                                              std::chrono::milliseconds timeout,
                                                              std::function<void(Me&)> update);
  // GET /api/me; the record is cached on success.
  runtime::Task<ApiResult<Me>> fetch_me();
  // Takes over the token of a sign-in verification answer.
  [[nodiscard]] ApiResult<RegisterResp> adopt(const json::Value& answer, std::uint64_t generation);

  // The dictation calls. They go through the chain as ordinary calls and never retry
  // beyond its one resend after a 401; an answer of 2xx that is not the expected record is
  // the network error.
  // POST /api/stt/session: the grant of one speech session.
  runtime::Task<ApiResult<SttSession>> stt_session(SessionReq req);
  // POST /api/polish: 12 s for a voice edit command (`mode` given), else 6 s.
  runtime::Task<ApiResult<PolishResp>> polish(PolishReq req);
  // POST /api/stt/settle: closes a session that ends without a polished text; any 2xx
  // answer is success.
  runtime::Task<ApiResult<void>> settle(std::string session_id, std::uint64_t audio_ms, std::string reason);
  // POST of the WAV file to the grant's upload address on this origin; a resend after a
  // 401 sends the same bytes. An address that could leave the origin is refused as
  // `Network` before anything is sent.
  runtime::Task<ApiResult<BatchResp>> upload_batch(std::string upload_url, std::string session_id,
                                                   std::vector<QueryPair> extra, std::vector<std::uint8_t> audio,
                                                   std::optional<std::string> retry_of,
                                                   std::optional<std::string> operation_id);

  // /api/pet with the caller's method and body, using only a token the device already
  // holds: no registration, no resend. Answers the snapshot of a 2xx answer (one that does
  // not read strictly is 502 "pet_unavailable"), the service's error as is, or its own:
  // 401 "logged_out", 401 "unauthorized" (no token; nothing sent), 409
  // "pet_account_changed" (the account changed while the request was out).
  runtime::Task<ApiResult<pet::PetSnapshot>> pet_request(std::string method, std::optional<json::Value> body);
  // GET /api/pet: the garden as it is.
  runtime::Task<ApiResult<pet::PetSnapshot>> pet_snapshot();
  // POST /api/pet with {"action": action, "payload": payload}: the garden after the action.
  runtime::Task<ApiResult<pet::PetSnapshot>> pet_action(std::string action, json::Value payload);
  static ApiError pet_error(std::uint16_t status, std::string_view code);

 private:
  struct ChainAnswer;  // the answer and the generation it belongs to
  runtime::Task<ApiResult<ChainAnswer>> chain(std::string method, std::string path, BodyStep body,
                                              std::chrono::milliseconds timeout, std::uint64_t generation,
                                              bool sign_in);
  runtime::Task<ApiResult<std::string>> register_device(std::uint64_t generation, bool sign_in);
  // send, with the body of a 2xx answer as it came.
  runtime::Task<ApiResult<std::string>> send_text(std::string method, std::string path,
                                                  std::optional<std::string> token,
                                                  std::chrono::milliseconds timeout, BodyStep body);

  bool allowed_locked(bool sign_in) const;
  ApiError moved_error_locked() const;
  ApiResult<void> check_locked(std::uint64_t generation, bool sign_in) const;
  ApiResult<std::optional<std::string>> durable_locked(std::uint64_t generation, bool sign_in);
  void set_cache_locked(std::optional<Me> me);
  void notify(bool changed) const;

  runtime::Runtime& rt_;
  const platform::Identity& identity_;
  std::string origin_;
  std::string app_version_;
  AccountListener on_account_;
  std::function<void()> on_account_moved_;
  unsettled::Book own_unsettled_;
  unsettled::Book& unsettled_;
  keychain::DurableStore store_;
  HttpClient http_;

  std::mutex auth_mutex_;
  std::optional<std::string> token_;
  std::uint64_t generation_ = 0;
  bool logged_out_ = false;
  bool dirty_ = false;
  bool clear_marker_ = false;
  // While signed out: which requests may still go out and reach the account.
  enum class Mode : std::uint8_t { Normal, SignInStarted, StartAgain };
  Mode mode_ = Mode::Normal;

  std::mutex cache_mutex_;
  std::optional<Me> cached_;

  AsyncLock registration_;
};

// The run's client, built on first use: start-up installs its dependencies once, and the
// first caller of get() builds it from them, so that the stored token is loaded only when
// something needs the service.
class ApiOnDemand {
 public:
  ApiOnDemand() = default;
  ApiOnDemand(const ApiOnDemand&) = delete;
  ApiOnDemand& operator=(const ApiOnDemand&) = delete;
  ~ApiOnDemand();

  void install(ApiDeps deps);
  // Ends the process when nothing was installed: a wiring fault, not a state to answer.
  Api& get();
  // The client once get() has built it, else null; never builds it (readers that only show
  // its state, such as the tray, need not start it). Any thread.
  Api* built() const { return built_.load(); }

 private:
  std::mutex mutex_;
  std::optional<ApiDeps> deps_;
  std::once_flag once_;
  std::unique_ptr<Api> client_;
  std::atomic<Api*> built_{nullptr};
};

}  // namespace api
