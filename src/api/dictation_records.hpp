#pragma once
// The records of the dictation calls: the speech-session request and its grant, the
// polish request and answer, the batch upload's address and answer.
//
// Answers are read from an already parsed value (a repeated key kept its last value): keys
// a record does not have are skipped, required keys must be there, a value of the wrong
// type fails the whole answer. Optional members also read null as absent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/stt_session.hpp"
#include "json/value.hpp"
#include "utils/error.hpp"

namespace api {

// The service counts at most ten minutes of audio for one session.
inline constexpr std::uint64_t AUDIO_MS_CAP = 600'000;

// The speech-session request. The caller makes `session_id` fresh for every request and
// enters it in the unsettled book before sending.
struct SessionReq {
  std::string session_id;
  std::optional<std::string> retry_of;      // sent as null when absent
  std::optional<std::string> operation_id;  // sent as null when absent
  bool accepts_chunks = false;              // the key is sent only when true
};

json::Value session_body(const SessionReq& req);
// A grant without `session_id` or `max_seconds`, or with `stt_config` not an object, is
// unreadable.
[[nodiscard]] utils::Result<SttSession> read_stt_session(const json::Value& value);

struct PolishReq {
  std::string session_id;
  std::string raw_text;
  std::string app_bundle_id;
  std::uint64_t audio_ms = 0;  // sent capped at AUDIO_MS_CAP
  bool stt_partial = false;
  std::optional<std::string> mode;  // "command" for the voice edit command
  std::optional<std::string> selected_text;
  std::optional<std::string> context_before;
  std::optional<std::string> polish_level;  // "none" when polishing is off
};

// Absent optional fields are left out of the object, never sent as null.
json::Value polish_body(const PolishReq& req);

struct PolishResp {
  std::string text;
  std::optional<std::string> mode;
  bool polished = false;
  std::optional<std::string> fallback_reason;

  static utils::Result<PolishResp> from_value(const json::Value& value);
  bool operator==(const PolishResp&) const = default;
};

struct BatchResp {
  std::string raw_text;
  std::uint64_t audio_ms = 0;
  std::optional<std::string> session_id;

  static utils::Result<BatchResp> from_value(const json::Value& value);
  bool operator==(const BatchResp&) const = default;
};

json::Value settle_body(std::string_view session_id, std::uint64_t audio_ms, std::string_view reason);

// One extra pair of the upload's query string (the chunk identity of a chunked upload).
struct QueryPair {
  std::string key;
  std::string value;
};

// "?session_id=…[&operation_id=…][&retry_of=…][&key=value…]", every key and value
// percent-encoded outside the unreserved characters.
std::string upload_query(std::string_view session_id, const std::optional<std::string>& operation_id,
                         const std::optional<std::string>& retry_of, const std::vector<QueryPair>& extra);

// The request path of a batch upload: the grant's upload address followed by the query.
// The request carries the device token, so the address must be a plain path on the
// service origin: one leading "/" and no second one after it, no backslash, no control
// character or space, and origin + path + query must parse back to the origin's own
// scheme, host and port without user info. Anything else fails with "upload_url".
[[nodiscard]] utils::Result<std::string> upload_request_path(std::string_view origin, std::string_view upload_url,
                                                             std::string_view query);

}  // namespace api
