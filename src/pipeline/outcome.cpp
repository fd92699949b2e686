/*
 * Builds the results a session returns, so that each kind of ending sets the same fields
 * everywhere. The flags decide what happens to the recording afterwards, and the history row stays
 * empty in every Failure made here.
 */
#include "pipeline/outcome.hpp"

#include <utility>

#include "api/unsettled.hpp"
#include "logging/log.hpp"
#include "pipeline/texts.hpp"

namespace pipeline {

Done Done::command_failed(std::optional<std::int64_t> row, std::optional<telemetry::Span> span, std::string raw,
                          std::string notice) {
  Done done;
  done.row = row;
  done.span = std::move(span);
  done.raw = std::move(raw);
  done.notice = std::move(notice);
  return done;
}

Failure Failure::rejected(api::unsettled::Book& book, const std::string& session_id, std::string message) {
  // The row goes before the failure is returned, and keep_audio and retry_of keep their defaults,
  // so nothing ties a retry to this session.
  book.remove(session_id);
  Failure failure;
  failure.message = std::move(message);
  return failure;
}

Failure stt_failed(std::string_view error, std::string retry_of) {
  LOG_WARN("STT failure: {}", error);
  Failure failure;
  failure.message = std::string(texts::STT_FAILED);
  failure.retry_of = std::move(retry_of);
  failure.keep_audio = true;
  return failure;
}

std::optional<Failure> terminal_operation_failure(std::string_view code, std::optional<std::string> retry_of) {
  // For "operation_limit" the caller gets a Failure; for a code such as "logged_out" it gets
  // nullopt and must choose another failure itself.
  if (code != "operation_limit" && code != "operation_expired" && code != "operation_conflict") return std::nullopt;
  Failure failure;
  failure.message = std::string(texts::OPERATION_STOPPED);
  failure.retry_of = std::move(retry_of);
  // Set together with keep_audio: the recording is kept, but no automatic retry may take it up.
  failure.operation_limit = true;
  failure.keep_audio = true;
  return failure;
}

Failure keep_long(std::string retry_of) {
  Failure failure;
  failure.message = std::string(texts::KEEP_LONG);
  failure.retry_of = std::move(retry_of);
  failure.keep_audio = true;
  return failure;
}

}  // namespace pipeline
