#pragma once
// The one place that writes values in the debug notation that log lines and a few
// answers quote: Some(3)/None, Ok(())/Err("…"), durations such as 12.5ms, quoted and
// escaped strings and paths, tuple names such as HotkeyId(3), I/O error kinds and
// the closed-channel texts. Other code calls these instead of formatting by hand.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/io_error_kind.hpp"

namespace utils {

inline constexpr std::string_view CHANNEL_SEND_CLOSED = "sending on a closed channel";
inline constexpr std::string_view CHANNEL_RECV_CLOSED = "receiving on a closed channel";
inline constexpr std::string_view DEBUG_NONE = "None";
inline constexpr std::string_view DEBUG_OK_UNIT = "Ok(())";

// Quoted, with \" \\ \n \r \t \0 and other invisible characters escaped ("a\"b");
// invalid UTF-8 shows as U+FFFD.
std::string debug_str(std::string_view text);
// Like debug_str, but bytes that are not UTF-8 show as \xNN (paths come from the OS).
std::string debug_path(std::string_view path);
// 1.5s, 30s, 12.5ms, 250µs, 7ns, 0ns: the largest unit below the value, all
// significant decimals; negative durations show as 0ns.
std::string debug_duration(std::chrono::nanoseconds d);
// 1.0, 0.1, 1e20, 1.5e-5, NaN, inf.
std::string debug_f64(double value);
// ["main", "settings"]
std::string debug_str_list(std::span<const std::string> items);
// name(inner), e.g. debug_tuple("HotkeyId", "3") → HotkeyId(3); inner is already in debug form.
std::string debug_tuple(std::string_view name, std::string_view inner);
// Some(inner); inner is already in debug form.
std::string debug_some(std::string_view inner);
// Err("text") for a failed unit result whose error is the given text.
std::string debug_err_text(std::string_view text);

// One value in debug form: booleans true/false, integers in decimal, strings quoted.
inline std::string debug_value(bool v) {
  return v ? "true" : "false";
}
std::string debug_value(std::int64_t v);
std::string debug_value(std::uint64_t v);
inline std::string debug_value(std::string_view v) {
  return debug_str(v);
}
inline std::string debug_value(const std::string& v) {
  return debug_str(v);
}
inline std::string debug_value(const char* v) {
  return debug_str(v);
}
inline std::string debug_value(double v) {
  return debug_f64(v);
}
template <typename Rep, typename Period>
std::string debug_value(std::chrono::duration<Rep, Period> d) {
  return debug_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(d));
}
template <std::integral T>
requires(!std::same_as<T, bool>) std::string debug_value(T v) {
  if constexpr (std::signed_integral<T>)
    return debug_value(static_cast<std::int64_t>(v));
  else
    return debug_value(static_cast<std::uint64_t>(v));
}

// Some(…) or None, e.g. Some(true), Some("x"), Some(1.5s).
template <typename T>
std::string debug_option(const std::optional<T>& v) {
  return v ? debug_some(debug_value(*v)) : std::string(DEBUG_NONE);
}

// The display text of a kind: "not found", "permission denied", "other error", "invalid data", …
std::string_view io_kind_text(IoErrorKind kind);
// The variant name of a kind: NotFound, PermissionDenied, Other, …
std::string_view io_kind_name(IoErrorKind kind);
// The kind an errno value stands for; unknown values are Other.
IoErrorKind io_kind_from_errno(int code);

}  // namespace utils
