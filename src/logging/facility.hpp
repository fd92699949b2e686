#pragma once
// The one logging facility behind the facade: console, log file and web view, each with
// its own filter, and a capture sink for tests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.hpp"

namespace logging {

// Drops the chatter of the networking libraries (their first target segment), everywhere.
bool filter_log_target(std::string_view target);

struct Directive {
  std::optional<std::string> prefix;  // module path prefix; none matches every target
  std::uint8_t max_level;             // 0 turns the prefix off
  bool operator==(const Directive&) const = default;
};

// Console directives, sorted by prefix length, shortest first; immutable once built.
class ConsoleFilter {
 public:
  ConsoleFilter();  // the single pair (none, info)
  explicit ConsoleFilter(std::vector<Directive> directives);
  bool passes(Level level, std::string_view target) const;
  std::uint8_t max_level() const;  // the most verbose level any directive lets through
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

struct ParsedFilter {
  ConsoleFilter filter;
  std::optional<std::string> warning;  // to be logged once the facility is installed
};

inline constexpr std::string_view LOG_FILTER_ENV = "MIRN_LOG";

// Builds the console directives from the log-filter variable's value (nullopt when the
// variable is absent or not valid text).
ParsedFilter parse_console_filter(std::optional<std::string_view> value);

// Reads MIRN_LOG from the environment and parses it.
ParsedFilter console_filter_from_env();

inline constexpr std::size_t LOG_FILE_LIMIT = 500'000;

// The log file with keep-one rotation: when the file is not empty and its size plus the
// pending block would pass the limit, it is deleted and started afresh. The file lies in
// its folder itself: a link in the folder's place (or the file's) is never followed, and
// the run then has no log file.
class FileOutput {
 public:
  explicit FileOutput(std::filesystem::path path, std::size_t limit = LOG_FILE_LIMIT);
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  void write(std::string_view block);
  void flush();
  // False when the path could not be opened as a regular file: nothing will be written.
  bool is_open() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  void reopen(bool truncate);

  std::filesystem::path path_;
  std::size_t limit_;
  int dir_fd_ = -1;  // the folder, opened without following a link in its place
  int fd_ = -1;
  std::size_t size_ = 0;
};

using WebviewSink = std::function<void(Level level, std::string_view target, std::string_view line)>;

struct FacilityConfig {
  ConsoleFilter console;
  bool console_enabled = true;
  std::optional<std::filesystem::path> log_file;  // folder created 0700, file 0600
};

// Replaces the outputs. Called once by process entry; tests may call it again.
void install(FacilityConfig config);
// The web view output; set by the window layer once a view exists.
void set_webview_sink(WebviewSink sink);
// Writes buffered file output to disk (exit and fatal paths).
void flush();

// The line layout shared by console and file: "[date][time][target][LEVEL] message".
std::string format_line(Level level, std::string_view target, std::string_view message);

struct CapturedRecord {
  Level level;
  std::string target;
  std::string file;
  std::string message;
};

// Collects every record that passes filter_log_target, whatever the level filters say,
// while it lives. For tests; several may be alive at once.
class CaptureSink {
 public:
  CaptureSink();
  ~CaptureSink();
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  std::vector<CapturedRecord> records() const;
  // Number of captured records whose message contains the text.
  std::size_t count(std::string_view text) const;
  bool contains(std::string_view text) const { return count(text) > 0; }
  void clear();

 private:
  friend void dispatch(Level, std::string_view, std::string_view, int, std::string_view);
  void add(const CapturedRecord& record);
  struct State;
  State* state_;
};

}  // namespace logging
