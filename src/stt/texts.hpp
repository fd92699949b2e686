#pragma once
// The session's failure texts; callers compare and log them, users never see them.
#include <string_view>

namespace stt::texts {

inline constexpr std::string_view TLS_INIT_FAILED = "tls initialization failed";
inline constexpr std::string_view WS_OPEN_TIMEOUT = "ws open timeout";
inline constexpr std::string_view WS_OPEN_FAILED = "ws open failed";
inline constexpr std::string_view WS_SEND_FAILED = "ws send failed";
inline constexpr std::string_view WS_RECEIVE_FAILED = "ws receive failed";
inline constexpr std::string_view WS_CLOSED_BEFORE_FINALIZE = "ws closed before finalize";
inline constexpr std::string_view NO_TOKENS = "no tokens at all";
// Filled with the service's code (decimal) and the error kind: "soniox 401 unauthenticated".
inline constexpr std::string_view SONIOX_ERROR = "soniox {} {}";

}  // namespace stt::texts
