// The calls a dictation makes to the web service, and the pet's own request.
#include <memory>

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "pet/read.hpp"

namespace api {

namespace {

using namespace std::chrono_literals;

constexpr auto SESSION_TIMEOUT = 2s;
constexpr auto POLISH_TIMEOUT = 6s;
constexpr auto COMMAND_TIMEOUT = 12s;
constexpr auto SETTLE_TIMEOUT = 10s;
constexpr auto UPLOAD_TIMEOUT = 65s;
constexpr auto PET_TIMEOUT = 10s;
// The reader's own reason would quote the offending value, which may be a credential.
constexpr const char* UNREADABLE = "answer is not the expected record";

// The audio goes out unchanged; the chain's resend after a 401 applies the same step
// again, so both requests carry the same bytes.
BodyStep wav_body(std::vector<std::uint8_t> audio) {
  // The shared pointer gives copies of the step one read-only buffer. Each run copies it into the
  // request instead of moving it out, which keeps it whole for the next run.
  auto bytes = std::make_shared<const std::string>(audio.begin(), audio.end());
  return [bytes](HttpRequest& request) {
    request.body = *bytes;
    request.headers.emplace_back("Content-Type: audio/wav");
  };
}

// T appears only in the return type, so the caller must name it. The reader's own error is dropped
// here in favour of the fixed text.
template <typename T, typename Read>
ApiResult<T> read_answer(const json::Value& answer, Read read) {
  auto record = read(answer);
  if (!record) return std::unexpected(ApiError::network(UNREADABLE));
  return std::move(*record);
}

}  // namespace

// The request is taken by value so that it lives in the coroutine frame while the call is
// suspended. A failed call hands its error on unchanged, and only a delivered answer reaches the
// reader.
runtime::Task<ApiResult<SttSession>> Api::stt_session(SessionReq req) {
  auto answer = co_await request_json("/api/stt/session", session_body(req), SESSION_TIMEOUT);
  if (!answer) co_return std::unexpected(answer.error());
  co_return read_answer<SttSession>(*answer, read_stt_session);
}

runtime::Task<ApiResult<PolishResp>> Api::polish(PolishReq req) {
  // Presence decides, not content: a mode holding even an empty text gets 12 s, no mode gets 6 s.
  const auto timeout = req.mode ? COMMAND_TIMEOUT : POLISH_TIMEOUT;
  auto answer = co_await request_json("/api/polish", polish_body(req), timeout);
  if (!answer) co_return std::unexpected(answer.error());
  co_return read_answer<PolishResp>(*answer, PolishResp::from_value);
}

// The answer's content is not looked at: a call that request_json reports as successful is enough.
runtime::Task<ApiResult<void>> Api::settle(std::string session_id, std::uint64_t audio_ms, std::string reason) {
  auto answer = co_await request_json("/api/stt/settle", settle_body(session_id, audio_ms, reason), SETTLE_TIMEOUT);
  if (!answer) co_return std::unexpected(answer.error());
  co_return ApiResult<void>{};
}

runtime::Task<ApiResult<BatchResp>> Api::upload_batch(std::string upload_url, std::string session_id,
                                                      std::vector<QueryPair> extra, std::vector<std::uint8_t> audio,
                                                      std::optional<std::string> retry_of,
                                                      std::optional<std::string> operation_id) {
  // The address is checked before the auth state is read or the audio handed over, so a refused
  // address ends the call with nothing sent.
  auto path = upload_request_path(origin_, upload_url, upload_query(session_id, operation_id, retry_of, extra));
  if (!path) co_return std::unexpected(ApiError::network(path.error().detail));
  auto generation = auth_snapshot(false);
  if (!generation) co_return std::unexpected(generation.error());
  auto answer = co_await send_registered_with("POST", std::move(*path), wav_body(std::move(audio)), UPLOAD_TIMEOUT,
                                              *generation, false);
  if (!answer) co_return std::unexpected(answer.error());
  co_return read_answer<BatchResp>(*answer, BatchResp::from_value);
}

// Notes the auth generation and the token, sends, then compares both with the current state before
// handing anything back. The account may change during the wait, and one account's garden must not
// be returned for another.
runtime::Task<ApiResult<pet::PetSnapshot>> Api::pet_request(std::string method, std::optional<json::Value> body) {
  if (is_logged_out()) co_return std::unexpected(pet_error(401, "logged_out"));
  auto generation = auth_snapshot(false);
  if (!generation) co_return std::unexpected(generation.error());
  auto token = durable_token(*generation, false);
  if (!token) co_return std::unexpected(token.error());
  if (!*token) co_return std::unexpected(pet_error(401, "unauthorized"));
  const std::string sent = **token;

  BodyStep step = json_body(std::move(body));
  std::string path = "/api/pet";
  auto answer = co_await send_text(std::move(method), std::move(path), sent, PET_TIMEOUT, std::move(step));
  // Asked again because a sign-out may have come during the wait; it outranks the answer and a
  // transport error alike.
  if (is_logged_out()) co_return std::unexpected(pet_error(401, "logged_out"));
  {
    // The members are compared under one lock so that they belong to the same moment. With
    // generation 4 noted before sending and 5 found here, even a complete answer is dropped with
    // 409.
    std::lock_guard lock(auth_mutex_);
    const bool same = generation_ == *generation && !logged_out_ && token_ && *token_ == sent;
    if (!same) co_return std::unexpected(pet_error(409, "pet_account_changed"));
  }
  // Looked at only after the account check, so a request that failed while the account changed
  // reports 409, not its own error.
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // The garden is read from the answer's own text, so that a key named twice is seen.
  auto snapshot = pet::parse_snapshot(*answer);
  // This 502 is made here, for an answer that arrived but could not be parsed.
  if (!snapshot) co_return std::unexpected(pet_error(502, "pet_unavailable"));
  co_return std::move(*snapshot);
}

runtime::Task<ApiResult<pet::PetSnapshot>> Api::pet_snapshot() {
  std::string method = "GET";
  std::optional<json::Value> body;
  co_return co_await pet_request(std::move(method), std::move(body));
}

runtime::Task<ApiResult<pet::PetSnapshot>> Api::pet_action(std::string action, json::Value payload) {
  json::Value body = json::Value::object();
  body["action"] = std::move(action);
  body["payload"] = std::move(payload);
  std::string method = "POST";
  std::optional<json::Value> sent = std::move(body);
  co_return co_await pet_request(std::move(method), std::move(sent));
}

}  // namespace api
