#pragma once
// The two outcomes of a dictation session besides nothing (cancelled): `Done`, text to
// deliver, and `Failure`, a user message with what to keep of the recording for the
// retry queue. Neither is raised; sessions return them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "telemetry/buffer.hpp"

namespace api::unsettled {
class Book;
}

namespace pipeline {

struct Done {
  std::optional<std::int64_t> row;  // the history row of the draft checkpoint
  std::optional<telemetry::Span> span;
  std::string text;  // the text to deliver; empty: nothing to deliver
  std::string raw;   // the recognised text before polish (the spoken instruction of a command)
  std::optional<std::string> notice;
  std::optional<std::string> selection;    // the selected text a voice edit command replaces
  std::optional<std::string> feature;  // capsule feature word ("snippet")

  // A voice edit command that did not run: nothing to deliver, the notice says why.
  static Done command_failed(std::optional<std::int64_t> row, std::optional<telemetry::Span> span,
                             std::string raw, std::string notice);
};

struct Failure {
  std::optional<std::int64_t> row;
  std::string message;                   // shown to the user
  std::optional<std::string> batch_pcm;  // 16-bit LE mono 16 kHz PCM for the retry queue
  std::optional<std::string> retry_of;   // the speech session the audio waits under
  bool operation_limit = false;          // never retried automatically
  bool keep_audio = false;               // keep the dictation for a retry

  // The service refused the session: its row in `book` goes (nothing is left to settle)
  // and the failure carries only the message.
  static Failure rejected(api::unsettled::Book& book, const std::string& session_id, std::string message);
  bool operator==(const Failure&) const = default;
};

// What a session ends with; monostate is nothing (cancelled, or nothing to do).
using SessionResult = std::variant<std::monostate, Done, Failure>;

// A recognition that failed: logs "STT failure: {}" and keeps the audio under `retry_of`.
Failure stt_failed(std::string_view error, std::string retry_of);
// The three operation refusals of the service ("operation_limit", "operation_expired",
// "operation_conflict") stop retries for good; any other code is none.
std::optional<Failure> terminal_operation_failure(std::string_view code, std::optional<std::string> retry_of);
// A stored recording too long for any route: kept for a later retry.
Failure keep_long(std::string retry_of);

}  // namespace pipeline
