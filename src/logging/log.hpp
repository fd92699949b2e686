#pragma once
// The logging facade every module uses. A record carries its level, its target (the
// module path, "mirn_app_lib::<module>", set per library by the build) and its source
// file. Use the LOG_* macros; wrap anything secret in logging::redacted() so that only
// its size reaches the outputs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace logging {

// Numbers as the facade defines them: error 1 … trace 5; a maximum level passes every
// record whose number is at most that value, 0 passes nothing.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

struct Record {
  Level level;
  std::string_view target;
  std::string_view file;
  int line;
  std::string_view message;
};

// Maximum level of the file and web-view outputs (initially 4, debug).
extern std::atomic<std::uint8_t> FILE_LOG_LEVEL;
// Records reach the web view only while this is true (initially false).
extern std::atomic<bool> WEBVIEW_LOG_STREAMING;

// Settings and wire numbers run the other way (1 trace … 5 error); these convert at
// the boundary.
std::uint8_t file_level_from_wire(std::uint8_t wire);
std::uint8_t wire_from_file_level(std::uint8_t file_level);

// Hands one record to every output whose filter passes it. Thread-safe.
void dispatch(Level level, std::string_view target, std::string_view file, int line,
              std::string_view message);

// Cheap test whether any output could take a record of this level and target, so that
// formatting is skipped for records nobody receives.
bool wanted(Level level, std::string_view target);

template <typename... Args>
void log(Level level, std::string_view target, std::string_view file, int line,
         fmt::format_string<Args...> format, Args&&... args) {
  if (!wanted(level, target)) return;
  dispatch(level, target, file, line, fmt::format(format, std::forward<Args>(args)...));
}

// A value that is logged only by its length: "<redacted N bytes>".
struct Redacted {
  std::size_t bytes;
};
inline Redacted redacted(std::string_view secret) { return Redacted{secret.size()}; }

// Text that came from outside the app (pages, stored files, peers): logged with its
// control characters escaped and cut after OUTSIDE_LOG_BYTES bytes (at a character
// boundary, with the full size noted), so it can neither forge a line nor flood the log.
inline constexpr std::size_t OUTSIDE_LOG_BYTES = 256;
struct Outside {
  std::string_view text;
};
inline Outside outside(std::string_view text) { return Outside{text}; }
std::string outside_text(std::string_view text);

// Control characters as escapes: "\n", "\r", "\t", "\x1b" for the rest of C0 and DEL,
// "\u{9b}" for C1. Every line the outputs write goes through this.
std::string escape_controls(std::string_view text);
bool has_controls(std::string_view text);

}  // namespace logging

template <>
struct fmt::formatter<logging::Redacted> : fmt::formatter<std::string_view> {
  format_context::iterator format(const logging::Redacted& r, format_context& ctx) const;
};

template <>
struct fmt::formatter<logging::Outside> : fmt::formatter<std::string_view> {
  format_context::iterator format(const logging::Outside& o, format_context& ctx) const;
};

#ifndef MIRN_LOG_TARGET
#define MIRN_LOG_TARGET "mirn_app_lib"
#endif

#define MIRN_LOG(level, ...) ::logging::log(level, MIRN_LOG_TARGET, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_ERROR(...) MIRN_LOG(::logging::Level::Error, __VA_ARGS__)
#define LOG_WARN(...) MIRN_LOG(::logging::Level::Warn, __VA_ARGS__)
#define LOG_INFO(...) MIRN_LOG(::logging::Level::Info, __VA_ARGS__)
#define LOG_DEBUG(...) MIRN_LOG(::logging::Level::Debug, __VA_ARGS__)
#define LOG_TRACE(...) MIRN_LOG(::logging::Level::Trace, __VA_ARGS__)
