#pragma once
// The grant of one speech session, as the web service answers POST /api/stt/session.
// `api_key` is the session's temporary speech key: it goes into the speech start message
// and nowhere else, so the formatter below never prints it.
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "logging/log.hpp"

namespace api {

struct SttSession {
  std::string transport;   // "batch": upload the recording instead of streaming it
  std::string session_id;  // required
  std::string ws_url;      // the speech WebSocket address
  std::string api_key;     // temporary speech key; never logged or stored
  std::uint32_t max_seconds = 0;  // required; the streaming budget is this × 32,000 bytes
  std::string upload_url;  // path on the web-service origin for the batch upload
  std::uint64_t max_bytes = 0;    // largest upload body, WAV header included
  bool retried = false;
  std::optional<std::uint32_t> chunk_seconds;
  // The recognition configuration: a JSON object as compact text ("{}" when absent). Kept
  // as text so that this record stays free of JSON headers; the speech client parses it.
  std::string stt_config = "{}";
};

}  // namespace api

// Logs every field but the key, and the configuration only by size (it may carry an
// "api_key" member of its own).
template <>
struct fmt::formatter<api::SttSession> : fmt::formatter<std::string_view> {
  auto format(const api::SttSession& s, format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(),
                              "SttSession {{ transport: {}, session_id: {}, ws_url: {}, "
                              "api_key: {}, max_seconds: {}, upload_url: {}, max_bytes: {}, "
                              "retried: {}, chunk_seconds: ",
                              s.transport, s.session_id, s.ws_url, logging::redacted(s.api_key),
                              s.max_seconds, s.upload_url, s.max_bytes, s.retried);
    out = s.chunk_seconds ? fmt::format_to(out, "{}", *s.chunk_seconds)
                          : fmt::format_to(out, "none");
    return fmt::format_to(out, ", stt_config: {} }}", logging::redacted(s.stt_config));
  }
};
