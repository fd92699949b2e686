/*
 * Sends requests to the web service under a device token, registering the device when no token is
 * held and once more after a 401. The auth state (token, logout flag, mode and generation) lives
 * behind auth_mutex_, and the cached account behind cache_mutex_, which is taken second when both
 * are needed. A request notes the generation at its start and checks it again after each wait, so
 * an answer that outlives a sign-out or an account change is dropped. Signing in runs from
 * begin_sign_in to adopt, and the client itself is built on first use by ApiOnDemand.
 */
#include "api/api.hpp"

#include <atomic>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "api/device.hpp"
#include "api/token.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "platform/identity.hpp"
#include "utils/unicode.hpp"

namespace api {

namespace {

using namespace std::chrono_literals;

constexpr auto REGISTER_TIMEOUT = 10s;
constexpr auto ME_TIMEOUT = 10s;
// The reader's own reason would quote the offending value, which may be a credential.
constexpr const char* UNREADABLE = "answer is not the expected record";

// The service's code: the string member "error" of an object answer, else "http".
std::string error_code(const json::Value& body) {
  if (body.is_object()) {
    const auto it = body.find("error");
    // A body of {"error":"busy"} gives "busy"; a null body, an array or a numeric "error" falls
    // through to "http".
    if (it != body.end() && it->is_string()) return it->get<std::string>();
  }
  return "http";
}

json::Value parse_or_null(std::string_view text) {
  auto parsed = json::parse(text);
  // Text that does not parse becomes a null value instead of an error, so callers needing a
  // certain shape must check it themselves.
  return parsed ? std::move(*parsed) : json::Value();
}

// A system text for the registration body: lossless UTF-8, trimmed, at most `max` characters.
std::string system_text(const std::optional<std::string>& text, std::size_t max) {
  if (!text) return {};
  const std::string lossy = utils::to_utf8_lossy(*text);
  // Trimming comes before the cut, so surrounding blanks do not use up the limit. A missing text
  // becomes an empty string.
  return std::string(utils::truncate_scalars(utils::trim(lossy), max));
}

}  // namespace

// An answer together with the generation it is valid for, which differs from the caller's own when
// the chain had to re-register.
struct Api::ChainAnswer {
  json::Value value;
  std::uint64_t generation;
};

// Builds a step that can run more than once: it serialises its captured value without consuming
// it, which chain relies on for its second attempt. With no value, neither body nor content type
// is set, whereas a JSON null would be sent as a body.
BodyStep json_body(std::optional<json::Value> body) {
  return [body = std::move(body)](HttpRequest& request) {
    if (!body) return;
    request.body = json::dump(*body);
    request.headers.emplace_back("Content-Type: application/json");
  };
}

Api::Api(ApiDeps deps)
    : rt_(deps.rt),
      identity_(deps.identity),
      origin_(std::move(deps.origin)),
      app_version_(std::move(deps.app_version)),
      on_account_(std::move(deps.on_account)),
      on_account_moved_(std::move(deps.on_account_moved)),
      unsettled_(deps.unsettled != nullptr ? *deps.unsettled : own_unsettled_),
      store_(deps.keychain, std::move(deps.private_dir)),
      http_(std::move(deps.trust)) {
  LOG_INFO("mirn api base: {}", origin_);
  auto loaded = keychain::load(store_);
  std::lock_guard lock(auth_mutex_);
  token_ = std::move(loaded.token);
  logged_out_ = loaded.logged_out;
}

Api::~Api() = default;

// Callers hold auth_mutex_. While logged out, a sign-in request passes only after begin_sign_in
// and an ordinary one only after allow_register; neither mode opens the way for the other kind.
bool Api::allowed_locked(bool sign_in) const {
  if (!logged_out_) return true;
  return sign_in ? mode_ == Mode::SignInStarted : mode_ == Mode::StartAgain;
}

// Chooses the error for a request overtaken by a generation change: LoggedOut if the device is now
// logged out with no fresh start allowed, otherwise AuthChanged.
ApiError Api::moved_error_locked() const {
  const bool changed = mode_ == Mode::StartAgain || !logged_out_;
  return auth_error(changed ? AuthErrorKind::AuthChanged : AuthErrorKind::LoggedOut);
}

ApiResult<void> Api::check_locked(std::uint64_t generation, bool sign_in) const {
  // The generation is tested first, so a request from before a sign-out fails here even if a new
  // sign-in has since made its kind permissible.
  if (generation_ != generation) return std::unexpected(moved_error_locked());
  if (!allowed_locked(sign_in)) return std::unexpected(auth_error(AuthErrorKind::LoggedOut));
  return {};
}

// Called with auth_mutex_ held, which fixes the order as auth before cache. Taking them the other
// way round elsewhere could deadlock.
void Api::set_cache_locked(std::optional<Me> me) {
  std::lock_guard cache(cache_mutex_);
  cached_ = std::move(me);
}

// Called after auth_mutex_ is released, so the listener may query the client. The flag is true
// after adopt and false after a registration or a fetched account.
void Api::notify(bool changed) const {
  if (on_account_) on_account_(changed);
}

ApiResult<std::uint64_t> Api::auth_snapshot(bool sign_in) {
  std::lock_guard lock(auth_mutex_);
  if (!allowed_locked(sign_in)) return std::unexpected(auth_error(AuthErrorKind::LoggedOut));
  return generation_;
}

// Writes pending state to storage before the token is handed out, with auth_mutex_ held. dirty_
// marks a token not yet saved, clear_marker_ a logout mark still to be removed. Both stay set on
// failure, so the next call tries again.
ApiResult<std::optional<std::string>> Api::durable_locked(std::uint64_t generation, bool sign_in) {
  if (auto ok = check_locked(generation, sign_in); !ok) return std::unexpected(ok.error());
  if (token_ && dirty_) {
    // The token is saved before the logout mark goes. In the reverse order, a failed save would
    // leave storage with neither the mark nor the new token.
    if (!keychain::save(store_, *token_)) return std::unexpected(auth_error(AuthErrorKind::StorageFailed));
    if (clear_marker_ && !keychain::clear_logout(store_)) {
      return std::unexpected(auth_error(AuthErrorKind::StorageFailed));
    }
    dirty_ = false;
  }
  // Memory leaves the logged-out state only once storage has, and the mode returns to Normal
  // because its permission has been used.
  if (clear_marker_) {
    logged_out_ = false;
    clear_marker_ = false;
    mode_ = Mode::Normal;
  }
  return token_;
}

ApiResult<std::optional<std::string>> Api::durable_token(std::uint64_t generation, bool sign_in) {
  std::lock_guard lock(auth_mutex_);
  return durable_locked(generation, sign_in);
}

// Drops the token the service refused and returns the generation to continue with. The caller
// passes the token it sent, so a different one held by now is left alone.
ApiResult<std::uint64_t> Api::forget_token(std::uint64_t generation, bool sign_in, std::string_view sent) {
  std::lock_guard lock(auth_mutex_);
  if (auto ok = check_locked(generation, sign_in); !ok) return std::unexpected(ok.error());
  if (token_ && *token_ == sent) {
    // The keychain lock is taken inside auth_mutex_. Erasing comes before the memory changes, so a
    // storage failure leaves token and generation as they were.
    std::lock_guard keychain_lock(keychain::LOCK);
    if (!keychain::erase_all(store_)) return std::unexpected(auth_error(AuthErrorKind::StorageFailed));
    ++generation_;
    token_.reset();
    dirty_ = false;
  }
  return generation_;
}

bool Api::is_logged_out() {
  std::lock_guard lock(auth_mutex_);
  // Asks about ordinary requests, so after allow_register this is false even though logged_out_
  // may still be set.
  return !allowed_locked(false);
}

void Api::allow_register() {
  std::lock_guard lock(auth_mutex_);
  mode_ = Mode::StartAgain;
  // A token can be held while logged out, since registering during a sign-in stores one. Marking
  // it here makes the next durable_locked save it and clear the logout mark; nothing is written
  // yet.
  if (logged_out_ && token_) {
    dirty_ = true;
    clear_marker_ = true;
  }
}

// The returned generation is the one to pass to adopt. It is not advanced here, so starting a
// sign-in does not invalidate requests under way.
std::uint64_t Api::begin_sign_in() {
  std::lock_guard lock(auth_mutex_);
  mode_ = Mode::SignInStarted;
  return generation_;
}

ApiResult<std::optional<std::string>> Api::sign_out() {
  auto out = sign_out_device({});
  // On a storage error the caller gets only the error, not the token; sign_out_device returns
  // both.
  if (out.storage_error) return std::unexpected(std::move(*out.storage_error));
  return std::move(out.token);
}

// Signs out in memory first, so the device counts as logged out for this run even when storage
// fails. The old token is returned in either case.
Api::DeviceSignOut Api::sign_out_device(const std::function<void()>& while_locked) {
  DeviceSignOut out;
  std::lock_guard lock(auth_mutex_);
  // Moving the generation makes every request under way fail its next check, so no late answer can
  // restore a token or the cached account.
  ++generation_;
  logged_out_ = true;
  dirty_ = false;
  clear_marker_ = false;
  // This also ends a sign-in in progress; its adopt would find the generation moved.
  mode_ = Mode::Normal;
  out.token = std::exchange(token_, std::nullopt);
  switch (keychain::logout(store_)) {
    case keychain::LogoutResult::Done:
      break;
    case keychain::LogoutResult::CleanupFailed:
      out.storage_error = logout_error(true);
      break;
    case keychain::LogoutResult::MarkerFailed:
      out.storage_error = logout_error(false);
      break;
  }
  set_cache_locked(std::nullopt);
  // The callback runs before any other auth change can slip in, and with auth_mutex_ held, so it
  // should not call back into methods that take that lock.
  if (while_locked) while_locked();
  return out;
}

// Takes only the cache lock, so a reader does not wait for the keychain work done under
// auth_mutex_. The result is a copy and is empty when no account is cached.
std::optional<Me> Api::cached_me() {
  std::lock_guard cache(cache_mutex_);
  return cached_;
}

ApiError Api::pet_error(std::uint16_t status, std::string_view code) {
  return ApiError::own(status, code);
}

runtime::Task<ApiResult<json::Value>> Api::send(std::string method, std::string path, std::optional<std::string> token,
                                                std::chrono::milliseconds timeout, BodyStep body) {
  auto text = co_await send_text(std::move(method), std::move(path), std::move(token), timeout, std::move(body));
  if (!text) co_return std::unexpected(std::move(text.error()));
  co_return parse_or_null(*text);
}

runtime::Task<ApiResult<std::string>> Api::send_text(std::string method, std::string path,
                                                     std::optional<std::string> token,
                                                     std::chrono::milliseconds timeout, BodyStep body) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = origin_ + path;
  request.bearer = std::move(token);
  request.timeout = timeout;
  if (body) body(request);
  // The request moves into the closure because it runs on a blocking thread, keeping the
  // coroutine's own thread free. The closure uses this object, which must outlive the call.
  auto job = [this, request = std::move(request)] { return http_.perform(request); };
  auto answer = co_await runtime::spawn_blocking(rt_, std::move(job));
  if (!answer) {
    LOG_DEBUG("{} failed: {} ({})", path, answer.error().code, answer.error().detail);
    // No answer at all becomes a network error, while an answer outside 200 to 299 becomes an HTTP
    // error with status, code and re-serialised body.
    co_return std::unexpected(ApiError::network(answer.error().code));
  }
  if (answer->status >= 200 && answer->status <= 299) co_return std::move(answer->body);
  json::Value parsed = parse_or_null(answer->body);
  std::string code = error_code(parsed);
  co_return std::unexpected(ApiError::http(answer->status, std::move(code), json::dump(parsed)));
}

// Returns the held token or registers for one. The token is looked up twice: once without waiting,
// and again under the registration lock, because another caller may have registered in the
// meantime. Without the second look, two simultaneous first requests would register the device
// twice.
runtime::Task<ApiResult<std::string>> Api::ensure_registered(std::uint64_t generation, bool sign_in) {
  {
    auto durable = durable_token(generation, sign_in);
    if (!durable) co_return std::unexpected(durable.error());
    if (*durable) co_return std::move(**durable);
  }
  // The guard lives until the coroutine ends, so the notification below also happens before the
  // next waiter continues.
  auto guard = co_await registration_.lock();
  {
    auto durable = durable_token(generation, sign_in);
    if (!durable) co_return std::unexpected(durable.error());
    if (*durable) co_return std::move(**durable);
  }
  auto registered = co_await register_device(generation, sign_in);
  if (registered) notify(false);
  co_return registered;
}

runtime::Task<ApiResult<std::string>> Api::register_device(std::uint64_t generation, bool sign_in) {
  json::Value body = json::Value::object();
  body["device_hash"] = device::hash(identity_, store_);
  body["device_name"] = system_text(identity_.computer_name(), 64);
  body["app_version"] = app_version_;
  body["os_version"] = system_text(identity_.os_version(), 32);
  auto answer =
      co_await send("POST", "/api/device/register", std::nullopt, REGISTER_TIMEOUT, json_body(std::move(body)));
  if (!answer) co_return std::unexpected(answer.error());
  auto resp = RegisterResp::from_value(*answer);
  if (!resp) co_return std::unexpected(ApiError::network(UNREADABLE));

  std::lock_guard lock(auth_mutex_);
  // The network wait ran without the lock, so a sign-out may have happened. The new token is then
  // discarded before it touches the state.
  if (auto ok = check_locked(generation, sign_in); !ok) co_return std::unexpected(ok.error());
  if (!is_token(resp->device_token)) co_return std::unexpected(auth_error(AuthErrorKind::StorageFailed));
  token_ = resp->device_token;
  dirty_ = true;
  // Only a permitted fresh start lifts the logout. During a sign-in the mode is SignInStarted, so
  // the token is saved but the device remains logged out until adopt.
  clear_marker_ = mode_ == Mode::StartAgain;
  auto durable = durable_locked(generation, sign_in);
  if (!durable) co_return std::unexpected(durable.error());
  // A registration during a sign-in while signed out leaves the account alone: only the
  // adoption that ends the sign-in brings the device back.
  if (!logged_out_) set_cache_locked(std::move(resp->me));
  LOG_INFO("device registered");
  co_return std::move(resp->device_token);
}

// Pairs the token with the generation read before it. Registering does not advance the generation,
// so the pair still matches when a registration was needed.
runtime::Task<ApiResult<TokenSnapshot>> Api::registered_snapshot(bool sign_in) {
  auto generation = auth_snapshot(sign_in);
  if (!generation) co_return std::unexpected(generation.error());
  auto token = co_await ensure_registered(*generation, sign_in);
  if (!token) co_return std::unexpected(token.error());
  co_return TokenSnapshot{std::move(*token), *generation};
}

// Sends with a token and, on a 401, replaces the token and sends once more. A second 401 goes back
// to the caller as an ordinary error, which rules out a loop.
runtime::Task<ApiResult<Api::ChainAnswer>> Api::chain(std::string method, std::string path, BodyStep body,
                                                      std::chrono::milliseconds timeout, std::uint64_t generation,
                                                      bool sign_in) {
  auto token = co_await ensure_registered(generation, sign_in);
  if (!token) co_return std::unexpected(token.error());
  // Method and body are passed as copies here because the retry may need them again; only the
  // second send moves them.
  auto answer = co_await send(method, path, *token, timeout, body);
  {
    std::lock_guard lock(auth_mutex_);
    // This check precedes any look at the answer. If two requests of one generation both meet a
    // 401, the first to forget the token moves the generation and the other ends here with a moved
    // error.
    if (auto ok = check_locked(generation, sign_in); !ok) co_return std::unexpected(ok.error());
  }
  const auto* http = answer ? nullptr : answer.error().http_error();
  if (http == nullptr || http->status != 401) {
    if (!answer) co_return std::unexpected(answer.error());
    co_return ChainAnswer{std::move(*answer), generation};
  }

  LOG_WARN("401 on {}: re-registering device", path);
  // Going from generation 4, a successful forget yields 5, and from here on the retry is checked
  // against 5 and its answer is labelled 5.
  auto next = forget_token(generation, sign_in, *token);
  if (!next) co_return std::unexpected(next.error());
  token = co_await ensure_registered(*next, sign_in);
  if (!token) co_return std::unexpected(token.error());
  answer = co_await send(std::move(method), path, *token, timeout, std::move(body));
  {
    std::lock_guard lock(auth_mutex_);
    if (auto ok = check_locked(*next, sign_in); !ok) co_return std::unexpected(ok.error());
  }
  if (!answer) co_return std::unexpected(answer.error());
  co_return ChainAnswer{std::move(*answer), *next};
}

runtime::Task<ApiResult<json::Value>> Api::send_registered_with(std::string method, std::string path, BodyStep body,
                                                                std::chrono::milliseconds timeout,
                                                                std::uint64_t generation, bool sign_in) {
  auto answer = co_await chain(std::move(method), std::move(path), std::move(body), timeout, generation, sign_in);
  if (!answer) co_return std::unexpected(answer.error());
  // The generation is dropped here; callers that go on to change the cache use chain directly.
  co_return std::move(answer->value);
}

runtime::Task<ApiResult<json::Value>> Api::send_registered(std::string method, std::string path,
                                                           std::optional<json::Value> body,
                                                           std::chrono::milliseconds timeout, std::uint64_t generation,
                                                           bool sign_in) {
  return send_registered_with(std::move(method), std::move(path), json_body(std::move(body)), timeout, generation,
                              sign_in);
}

runtime::Task<ApiResult<json::Value>> Api::send_json(std::string method, std::string path,
                                                     std::optional<json::Value> body,
                                                     std::chrono::milliseconds timeout) {
  auto generation = auth_snapshot(false);
  if (!generation) co_return std::unexpected(generation.error());
  co_return co_await send_registered(std::move(method), std::move(path), std::move(body), timeout, *generation, false);
}

runtime::Task<ApiResult<json::Value>> Api::request_json(std::string path, std::optional<json::Value> body,
                                                        std::chrono::milliseconds timeout) {
  return send_json("POST", std::move(path), std::move(body), timeout);
}

// Like send_json, but also applies a change to the cached account once the request succeeds,
// instead of fetching the account again.
runtime::Task<ApiResult<json::Value>> Api::send_json_then_update(std::string method, std::string path,
                                                                 std::optional<json::Value> body,
                                                                 std::chrono::milliseconds timeout,
                                                                 std::function<void(Me&)> update) {
  auto generation = auth_snapshot(false);
  if (!generation) co_return std::unexpected(generation.error());
  auto answer =
      co_await chain(std::move(method), std::move(path), json_body(std::move(body)), timeout, *generation, false);
  if (!answer) co_return std::unexpected(answer.error());
  {
    std::lock_guard lock(auth_mutex_);
    // The generation the answer belongs to: a re-registration inside the chain moved it
    // legitimately.
    if (generation_ != answer->generation) co_return std::unexpected(moved_error_locked());
    if (!allowed_locked(false)) co_return std::unexpected(auth_error(AuthErrorKind::LoggedOut));
    std::lock_guard cache(cache_mutex_);
    // The update runs under both locks, so it should be short and not call back into the client.
    // With nothing cached it is skipped and the answer is still returned.
    if (cached_ && update) update(*cached_);
  }
  co_return std::move(answer->value);
}

runtime::Task<ApiResult<Me>> Api::fetch_me() {
  auto generation = auth_snapshot(false);
  if (!generation) co_return std::unexpected(generation.error());
  auto answer = co_await chain("GET", "/api/me", json_body(std::nullopt), ME_TIMEOUT, *generation, false);
  if (!answer) co_return std::unexpected(answer.error());
  auto me = Me::from_value(answer->value);
  if (!me) co_return std::unexpected(ApiError::network(UNREADABLE));
  {
    std::lock_guard lock(auth_mutex_);
    // Compared with the answer's generation, not the one read at the start, since a
    // re-registration inside chain would make those differ.
    if (generation_ != answer->generation) co_return std::unexpected(moved_error_locked());
    if (!allowed_locked(false)) co_return std::unexpected(auth_error(AuthErrorKind::LoggedOut));
    set_cache_locked(*me);
  }
  notify(false);
  co_return std::move(*me);
}

// Ends a sign-in by taking over the token in the service's answer. The generation must still be
// the one from begin_sign_in, and the result is an error when the token cannot be stored.
ApiResult<RegisterResp> Api::adopt(const json::Value& answer, std::uint64_t generation) {
  auto resp = RegisterResp::from_value(answer);
  if (!resp) return std::unexpected(ApiError::network(UNREADABLE));
  // Starts out as a failure, so a malformed token, which skips the block below, is reported as
  // StorageFailed without further code.
  ApiResult<RegisterResp> outcome = std::unexpected(auth_error(AuthErrorKind::StorageFailed));
  {
    std::lock_guard lock(auth_mutex_);
    if (generation_ != generation) return std::unexpected(moved_error_locked());
    if (!allowed_locked(true)) return std::unexpected(auth_error(AuthErrorKind::LoggedOut));
    if (is_token(resp->device_token)) {
      // The generation moves before the save, so requests of the previous account are cut off even
      // if storage then fails. The token stays held and dirty in that case, and a later
      // durable_locked can retry.
      generation_ = generation + 1;
      token_ = resp->device_token;
      dirty_ = true;
      clear_marker_ = true;
      if (auto durable = durable_locked(generation_, true); !durable) {
        outcome = std::unexpected(durable.error());
      } else {
        set_cache_locked(resp->me);
        outcome = std::move(*resp);
      }
    }
    if (!outcome) set_cache_locked(std::nullopt);
    // Past the generation and sign-in checks the account changed on this Mac, stored or
    // not.
    if (on_account_moved_) on_account_moved_();
  }
  notify(true);
  return outcome;
}

ApiOnDemand::~ApiOnDemand() = default;

// Takes effect only before the first get, which moves the dependencies into the client. Until
// then, a repeated install replaces the earlier one.
void ApiOnDemand::install(ApiDeps deps) {
  std::lock_guard lock(mutex_);
  deps_.emplace(std::move(deps));
}

Api& ApiOnDemand::get() {
  // Concurrent first callers wait here until one of them has built the client, and all receive the
  // same object. Using it before install ends the process.
  std::call_once(once_, [this] {
    std::lock_guard lock(mutex_);
    if (!deps_) {
      LOG_ERROR("web-service client used before start-up installed its dependencies");
      std::abort();
    }
    client_ = std::make_unique<Api>(std::move(*deps_));
    // Published only after construction has finished, so a non-null pointer refers to a complete
    // client.
    built_.store(client_.get());
  });
  return *client_;
}

}  // namespace api
