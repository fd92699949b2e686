/*
 * Opens a speech session with the service and settles sessions that are no longer used.
 * open_stt_session loops over attempts, each with a fresh session id. An id goes into
 * api.unsettled() before the service is asked and leaves it once the session is settled or needs
 * no settling, so one whose fate is unknown stays on the book. close_retried and settle_cancelled
 * end in settle_session unless removing the entry is enough.
 */
#include "pipeline/grant.hpp"

#include <utility>
#include <vector>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "logging/log.hpp"
#include "pipeline/texts.hpp"
#include "queue/queue.hpp"
#include "utils/uuid.hpp"

namespace pipeline {

namespace {

struct Refusal {
  std::string code;     // "network" for a transport failure or an answer that is no grant
  std::uint16_t status = 0;
};

// Without an HTTP error the status is 0, so none of the caller's status tests match and the
// session stays on the book.
Refusal refusal_of(const api::ApiError& error) {
  if (const auto* http = error.http_error()) return {http->code, http->status};
  return {"network", 0};
}

Failure signed_out() {
  Failure failure;
  failure.message = std::string(texts::SIGNED_OUT);
  return failure;
}

// The failure is built with the session to retry: the caller's own if it gave one, else the id of
// this attempt.
Failure keeps_audio(const api::ApiError& error, const std::optional<std::string>& given_retry_of,
                    const std::string& session_id) {
  LOG_WARN("stt/session failed: {}", error);
  return stt_failed(error.to_string(), given_retry_of.value_or(session_id));
}

// The service took over or dropped the session the grant retries.
runtime::Task<void> close_retried(api::Api& api, const api::SttSession& grant, const std::string& retry_of) {
  if (grant.retried) {
    api.unsettled().remove(retry_of);
    co_return;
  }
  // The book may have no row for this id; the audio length is then sent as 0.
  const auto row = api.unsettled().get(retry_of);
  std::string id = retry_of;
  std::string reason = "abandoned";
  co_await settle_session(api, std::move(id), std::move(reason), row ? row->audio_ms : 0);
}

}  // namespace

runtime::Task<std::expected<api::SttSession, Failure>> open_stt_session(api::Api& api, queue::Queue& queue,
                                                                        std::optional<std::string> retry_of,
                                                                        std::optional<std::string> operation_id,
                                                                        PlanState plan) {
  // Kept apart because a clash overwrites retry_of, while a failure must still name the session
  // the caller gave.
  const std::optional<std::string> given_retry_of = retry_of;
  // Each flag allows its case one repeat, so the loop asks for a session at most three times.
  bool clash_retried = false;
  bool settled_retried = false;
  for (;;) {
    auto uuid = utils::uuid_v4();
    if (!uuid) {
      auto network = api::ApiError::network(uuid.error().detail);
      co_return std::unexpected(keeps_audio(network, given_retry_of, ""));
    }
    const std::string session_id = uuid->to_string();
    // Comes before the request: if the answer is lost, the service may still have opened the
    // session, and the book then names it.
    api.unsettled().put(session_id, 0);
    api::SessionReq req{session_id, retry_of, operation_id, plan != PlanState::None};
    auto answer = co_await api.stt_session(std::move(req));
    if (answer) {
      if (answer->session_id != session_id) {
        // The book must name the session the service opened, or that one is never settled.
        api.unsettled().put(answer->session_id, 0);
        api.unsettled().remove(session_id);
      }
      // With a batch grant or a plan that has a manifest, the retried session is left alone here.
      if (retry_of && plan != PlanState::WithManifest && answer->transport != "batch") {
        co_await close_retried(api, *answer, *retry_of);
      }
      co_return std::move(*answer);
    }
    const auto& error = answer.error();
    const auto [code, status] = refusal_of(error);
    if (auto terminal = terminal_operation_failure(code, given_retry_of)) {
      api.unsettled().remove(session_id);
      co_return std::unexpected(std::move(*terminal));
    }
    if (error.is_network()) co_return std::unexpected(keeps_audio(error, given_retry_of, session_id));
    if (status == 401 && code == "logged_out") {
      api.unsettled().remove(session_id);
      co_return std::unexpected(signed_out());
    }
    if (status == 409 && code == "session_exists" && !clash_retried) {
      // The clashing id stays on the book; the next attempt names it as the one it retries.
      clash_retried = true;
      retry_of = session_id;
      continue;
    }
    if (status == 429 && code == "too_many_open_sessions" && !settled_retried) {
      api.unsettled().remove(session_id);
      std::vector<std::string> keep = queue.retry_ofs();
      co_await api::unsettled::settle_late(api, std::move(keep));
      settled_retried = true;
      continue;
    }
    // A 4xx is a definite refusal and clears the entry; a 503, say, leaves it for a late settle.
    if (status >= 400 && status <= 499) api.unsettled().remove(session_id);
    co_return std::unexpected(keeps_audio(error, given_retry_of, session_id));
  }
}

runtime::Task<void> settle_session(api::Api& api, std::string session_id, std::string reason,
                                   std::uint64_t audio_ms) {
  auto settled = co_await api.settle(session_id, audio_ms, std::move(reason));
  const auto* http = settled ? nullptr : settled.error().http_error();
  // 404: the service no longer knows the session, so there is nothing left to settle.
  if (settled || (http && http->status == 404)) {
    api.unsettled().remove(session_id);
    co_return;
  }
  LOG_WARN("settle {} failed ({}); kept for a late settle", session_id, settled.error());
}

runtime::Task<void> settle_cancelled(api::Api& api, const api::SttSession& grant) {
  // A batch grant only has to leave the book; no settle call is made for it.
  if (grant.transport == "batch") {
    api.unsettled().remove(grant.session_id);
    co_return;
  }
  std::string id = grant.session_id;
  std::string reason = "cancel";
  co_await settle_session(api, std::move(id), std::move(reason), 0);
}

}  // namespace pipeline
