/*
 * Routes log records to the console, a size-limited file, a web view and capture sinks. A record
 * first has its target checked, then the level filters decide which outputs take it, and only then
 * is it formatted and delivered under one mutex. `wanted` gives the same decision in advance from
 * atomics, without that mutex. install and set_webview_sink therefore change the locked outputs
 * and their atomic mirrors together. The rest parses the console filter from the environment and
 * keeps the log file within its folder and limit.
 */
#include "logging/facility.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <ctime>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace logging {

// Levels count from 1 (error) to 5 (trace), and 0 lets nothing through. This one also limits what
// reaches the web view.
std::atomic<std::uint8_t> FILE_LOG_LEVEL{4};
std::atomic<bool> WEBVIEW_LOG_STREAMING{false};

namespace {

// Package names of the libraries that carry our network traffic; our adapters log their
// chatter under these targets.
constexpr std::array<std::string_view, 4> NETWORK_LIBRARIES = {"curl", "beast", "asio", "openssl"};

// The mutex guards the other fields. The capture pointers are not owned: a sink adds itself when
// constructed and removes itself when destroyed.
struct Outputs {
  std::mutex mutex;
  bool console_enabled = true;
  std::unique_ptr<FileOutput> file;
  WebviewSink webview;
  std::vector<CaptureSink*> captures;
};

Outputs& outputs() {
  static Outputs* instance = new Outputs();  // outlives every static that logs at exit
  return *instance;
}

// Read on every record without a lock; replaced filters are kept alive on purpose, since
// a record may still be reading one (installs happen once per process, a few times in tests).
std::atomic<const ConsoleFilter*> CONSOLE{new ConsoleFilter()};
// Follows the number of entries in `captures`, so that `wanted` can tell without the lock whether
// a sink is alive.
std::atomic<int> CAPTURES{0};
// Which outputs exist, mirrored out of the locked state so that a record nobody takes is
// turned away before it is formatted and without the outputs' lock (a run without a log
// file still has FILE_LOG_LEVEL at debug).
std::atomic<bool> CONSOLE_ON{true};
std::atomic<bool> FILE_ON{false};
std::atomic<bool> WEBVIEW_ON{false};

// Set while this thread is inside the web view sink. Being per thread, it does not hold back
// records that other threads log meanwhile.
thread_local bool IN_SINK = false;

// Values above 5 count as 5, so a stored 9 behaves as trace.
std::uint8_t file_max() { return std::min<std::uint8_t>(FILE_LOG_LEVEL.load(std::memory_order_relaxed), 5); }

bool passes_file(Level level) { return static_cast<std::uint8_t>(level) <= file_max(); }

std::optional<std::uint8_t> parse_level(std::string_view word) {
  std::string lower;
  for (char c : word) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "off") return 0;
  if (lower == "error") return 1;
  if (lower == "warn") return 2;
  if (lower == "info") return 3;
  if (lower == "debug") return 4;
  if (lower == "trace") return 5;
  return std::nullopt;
}

std::string_view trim_ascii(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits the value at commas; one bad item rejects the whole value. For example "info,
// beast=WARN,/x" is cut at the slash, "info" gives (none, 3), "beast=WARN" gives (beast, 2), and
// the empty item after the last comma is skipped.
std::expected<std::vector<Directive>, std::string> parse_directives(std::string_view value) {
  // A text filter after "/" is accepted and ignored.
  if (auto slash = value.find('/'); slash != std::string_view::npos) value = value.substr(0, slash);
  std::vector<Directive> out;
  while (true) {
    auto comma = value.find(',');
    std::string_view item = trim_ascii(value.substr(0, comma));
    if (!item.empty()) {
      auto eq = item.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(item)) {
          out.push_back({std::nullopt, *level});
        } else {
          // A lone word that is no level is a target prefix with everything let through: "ui"
          // gives (ui, 5).
          out.push_back({std::string(item), 5});
        }
      } else {
        std::string_view prefix = trim_ascii(item.substr(0, eq));
        std::string_view level_text = trim_ascii(item.substr(eq + 1));
        // Only the first "=" separates, so in "a=b=info" the level text is "b=info" and the item
        // is refused.
        if (level_text.find('=') != std::string_view::npos) {
          return std::unexpected(fmt::format("invalid directive '{}'", item));
        }
        auto level = parse_level(level_text);
        if (!level) return std::unexpected(fmt::format("invalid log level '{}'", level_text));
        if (prefix.empty()) return std::unexpected(fmt::format("missing module path in '{}'", item));
        out.push_back({std::string(prefix), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

std::string now_stamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}]", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Climbs to the nearest existing ancestor, then creates the missing folders on the way back down.
// The empty path ends the climb for relative paths. Folders that already exist keep their mode,
// and EEXIST means that someone else created the folder between the stat and the mkdir.
bool make_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!make_private_dirs(dir.parent_path())) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

// The wire counts the other way round: 1 becomes 5 (trace), 2 becomes 4 (debug), 5 becomes 1
// (error). Zero and values out of range become 0, off. Within 1 to 5 the two functions undo each
// other.
std::uint8_t file_level_from_wire(std::uint8_t wire) { return wire >= 1 && wire <= 5 ? 6 - wire : 0; }
std::uint8_t wire_from_file_level(std::uint8_t file_level) {
  return file_level >= 1 && file_level <= 5 ? 6 - file_level : 0;
}

// Looks only at the text before the first "::". "asio::ssl" and "curl-adapter" are dropped, while
// "curling" passes because no "-" or "_" follows the library name.
bool filter_log_target(std::string_view target) {
  std::string_view first = target.substr(0, target.find("::"));
  for (std::string_view name : NETWORK_LIBRARIES) {
    if (first == name) return false;
    if (first.size() > name.size() && first.starts_with(name) &&
        (first[name.size()] == '-' || first[name.size()] == '_')) {
      return false;
    }
  }
  return true;
}

ConsoleFilter::ConsoleFilter() : ConsoleFilter(std::vector<Directive>{{std::nullopt, 3}}) {}

// The sort is stable, so directives with equally long prefixes keep their written order; `passes`
// walks backwards and so lets the later one win. With "info,debug" the result is debug.
ConsoleFilter::ConsoleFilter(std::vector<Directive> directives) : directives_(std::move(directives)) {
  std::stable_sort(directives_.begin(), directives_.end(), [](const Directive& a, const Directive& b) {
    return (a.prefix ? a.prefix->size() : 0) < (b.prefix ? b.prefix->size() : 0);
  });
}

// The longest matching prefix decides alone. With "info,net=error" a warning from "net::http"
// meets (net, 1) first and is refused, since 2 > 1, although the general info directive would let
// it through. The match is on plain text, so "network" falls under "net" too. A target that
// nothing matches is refused.
bool ConsoleFilter::passes(Level level, std::string_view target) const {
  for (auto it = directives_.rbegin(); it != directives_.rend(); ++it) {
    if (!it->prefix || target.starts_with(*it->prefix)) {
      return static_cast<std::uint8_t>(level) <= it->max_level;
    }
  }
  return false;
}

std::uint8_t ConsoleFilter::max_level() const {
  std::uint8_t most = 0;
  for (const auto& d : directives_) most = std::max(most, d.max_level);
  return most;
}

ParsedFilter parse_console_filter(std::optional<std::string_view> value) {
  if (!value) return {};
  std::string_view trimmed = trim_ascii(*value);
  if (trimmed.empty()) return {};
  auto parsed = parse_directives(trimmed);
  if (!parsed) {
    return {ConsoleFilter(), fmt::format("Invalid {} value '{}': {}. Falling back to info-level console logging",
                                         LOG_FILTER_ENV, trimmed, parsed.error())};
  }
  // The value held no directive at all, as with "," or "/abc": only errors are shown, whereas an
  // absent or blank value gives info.
  if (parsed->empty()) return {ConsoleFilter({{std::nullopt, 1}}), std::nullopt};
  return {ConsoleFilter(std::move(*parsed)), std::nullopt};
}

ParsedFilter console_filter_from_env() {
  const char* raw = std::getenv(std::string(LOG_FILTER_ENV).c_str());
  if (raw == nullptr) return parse_console_filter(std::nullopt);
  std::string_view value(raw);
  // Text that is not valid UTF-8 counts as absent.
  for (std::size_t i = 0; i < value.size();) {
    auto c = static_cast<unsigned char>(value[i]);
    // The high bits of the first byte give the length of the sequence: 0xC3 >> 5 is 6, so two
    // bytes. A byte that cannot start a sequence gives 0, and a sequence running past the end is
    // refused with it.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > value.size()) return parse_console_filter(std::nullopt);
    for (std::size_t k = 1; k < len; ++k) {
      // Each following byte must have 10 as its top two bits, as in 0xA9 >> 6 == 2.
      if ((static_cast<unsigned char>(value[i + k]) >> 6) != 2) return parse_console_filter(std::nullopt);
    }
    i += len;
  }
  return parse_console_filter(value);
}

FileOutput::FileOutput(std::filesystem::path path, std::size_t limit) : path_(std::move(path)), limit_(limit) {
  const auto folder = path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path();
  // The result is not needed: if the folder could not be made, the open below fails, `dir_fd_`
  // stays negative and reopen leaves the output closed.
  make_private_dirs(folder);
  // The folder is the app's own, as the data folder is: a link in its place would have the
  // log written wherever it leads.
  dir_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // The first call opens the existing file to learn its size; only if that has reached the limit
  // does the second start a new one.
  reopen(false);
  if (size_ >= limit_) reopen(true);
}

FileOutput::~FileOutput() {
  if (fd_ >= 0) {
    ::fsync(fd_);
    ::close(fd_);
  }
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

// The descriptor and size are reset first, so every early return leaves a closed output of size 0.
// The file is opened relative to the folder's descriptor, so a later change of the folder's path
// does not move the log.
void FileOutput::reopen(bool truncate) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  if (dir_fd_ < 0) return;
  const auto name = path_.filename();
  // Removing the name makes O_CREAT below produce a new file; a process that still has the old one
  // open keeps its content.
  if (truncate) ::unlinkat(dir_fd_, name.c_str(), 0);
  // Non-blocking: a pipe put in the log's place would stall the start until some reader
  // came. Only a regular file is written; anything else leaves the run without a log file.
  fd_ = ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd_ < 0) return;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Writing appends, so the bytes already there count towards the limit.
  size_ = static_cast<std::size_t>(st.st_size);
}

bool FileOutput::is_open() const { return fd_ >= 0; }

void FileOutput::write(std::string_view block) {
  // With a limit of 500000, a size of 499950 and a block of 100, the sum 500050 passes the limit
  // and the block opens a new file. An empty file takes even a block larger than the limit, as
  // starting afresh would gain nothing.
  if (size_ > 0 && size_ + block.size() > limit_) reopen(true);
  if (fd_ < 0) return;
  while (!block.empty()) {
    ssize_t n = ::write(fd_, block.data(), block.size());
    // An interrupted write is repeated, and a partial one goes on with the remainder. On other
    // failures the rest of the block is dropped, while `size_` still counts what was written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    size_ += static_cast<std::size_t>(n);
    block.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileOutput::flush() {
  if (fd_ >= 0) ::fsync(fd_);
}

std::string format_line(Level level, std::string_view target, std::string_view message) {
  // One record is one line, whatever its text holds.
  if (has_controls(message)) {
    return fmt::format("{}[{}][{}] {}", now_stamp(), target, level_name(level), escape_controls(message));
  }
  return fmt::format("{}[{}][{}] {}", now_stamp(), target, level_name(level), message);
}

void install(FacilityConfig config) {
  auto& out = outputs();
  std::unique_ptr<FileOutput> file;
  // The file is opened before the lock is taken, so threads that are logging do not wait for the
  // folder and file work.
  if (config.log_file) file = std::make_unique<FileOutput>(*config.log_file);
  CONSOLE.store(new ConsoleFilter(std::move(config.console)), std::memory_order_release);
  std::lock_guard lock(out.mutex);
  out.console_enabled = config.console_enabled;
  // Replacing the old output destroys it under the lock, which syncs and closes its file while no
  // record can be writing to it.
  out.file = std::move(file);
  CONSOLE_ON.store(out.console_enabled, std::memory_order_relaxed);
  // A file that failed to open counts as no file, so records are not formatted for it.
  FILE_ON.store(out.file && out.file->is_open(), std::memory_order_relaxed);
}

void set_webview_sink(WebviewSink sink) {
  auto& out = outputs();
  std::lock_guard lock(out.mutex);
  out.webview = std::move(sink);
  // An empty function switches the output off, and the flag follows it.
  WEBVIEW_ON.store(static_cast<bool>(out.webview), std::memory_order_relaxed);
}

void flush() {
  auto& out = outputs();
  std::lock_guard lock(out.mutex);
  if (out.file) out.file->flush();
  std::fflush(stdout);
}

namespace {

// Captures are left out of any(): they take records of whatever level, so the callers check them
// separately.
struct Takers {
  bool console;
  bool file;
  bool webview;
  bool any() const { return console || file || webview; }
};

// The outputs that would take the record, from the filters and the mirrored presence
// flags alone: no lock, no allocation.
Takers takers(Level level, std::string_view target) {
  const bool console = CONSOLE_ON.load(std::memory_order_relaxed) &&
                       CONSOLE.load(std::memory_order_acquire)->passes(level, target);
  const bool file_level = passes_file(level);
  const bool file = file_level && FILE_ON.load(std::memory_order_relaxed);
  const bool webview = file_level && WEBVIEW_LOG_STREAMING.load(std::memory_order_relaxed) &&
                       WEBVIEW_ON.load(std::memory_order_relaxed);
  return {console, file, webview};
}

}  // namespace

bool wanted(Level level, std::string_view target) {
  if (!filter_log_target(target)) return false;
  // Without this, a record that the level filters refuse would never reach a live capture sink.
  if (CAPTURES.load(std::memory_order_relaxed) > 0) return true;
  return takers(level, target).any();
}

void dispatch(Level level, std::string_view target, std::string_view file, int line, std::string_view message) {
  (void)line;
  if (!filter_log_target(target)) return;
  // Decided before the lock is taken, so the outputs may change in between; that is why their
  // presence is checked again below.
  const Takers to = takers(level, target);
  if (!to.any() && CAPTURES.load(std::memory_order_relaxed) == 0) return;
  auto& out = outputs();
  std::unique_lock lock(out.mutex);
  // A sink's destructor needs this same mutex to unregister, so a sink cannot disappear while it
  // is being fed.
  for (CaptureSink* sink : out.captures) {
    sink->add({level, std::string(target), std::string(file), std::string(message)});
  }
  if (!to.any()) return;
  std::string text = format_line(level, target, message);
  if (to.console && out.console_enabled) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  // Text and line end go as one block, so a rotation falls between lines and not inside one.
  if (to.file && out.file) out.file->write(text + "\n");
  if (to.webview && out.webview && !IN_SINK) {
    // The sink posts to the main thread; a record it logs itself must not loop back.
    WebviewSink sink = out.webview;
    // The mutex is not recursive: a sink that logs while it was held would block itself. The copy
    // keeps the function alive if the sink is replaced meanwhile. Since the calls run unlocked,
    // lines from different threads may reach the web view in another order than the file.
    lock.unlock();
    IN_SINK = true;
    // An exception from the sink is swallowed, so it neither reaches the code that logged nor
    // leaves IN_SINK set.
    try {
      sink(level, target, text);
    } catch (...) {
    }
    IN_SINK = false;
  }
}

// Has its own mutex, so reading the records does not hold up the outputs. Where both are taken, in
// dispatch, the outputs' mutex comes first.
struct CaptureSink::State {
  mutable std::mutex mutex;
  std::vector<CapturedRecord> records;
};

// The state exists before the sink is listed, since a record from another thread may arrive as
// soon as the lock is released.
CaptureSink::CaptureSink() : state_(new State()) {
  auto& out = outputs();
  std::lock_guard lock(out.mutex);
  out.captures.push_back(this);
  CAPTURES.fetch_add(1);
}

CaptureSink::~CaptureSink() {
  {
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    std::erase(out.captures, this);
    CAPTURES.fetch_sub(1);
  }
  // Deleted only after unregistering: from then on dispatch can no longer reach this sink.
  delete state_;
}

void CaptureSink::add(const CapturedRecord& record) {
  std::lock_guard lock(state_->mutex);
  state_->records.push_back(record);
}

std::vector<CapturedRecord> CaptureSink::records() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy, so the caller can go through it while new records come in.
  return state_->records;
}

// Counts records, not occurrences: a message holding the text twice adds one. An empty text
// matches every record.
std::size_t CaptureSink::count(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->records.begin(), state_->records.end(),
                                                [&](const CapturedRecord& r) { return r.message.find(text) != std::string::npos; }));
}

void CaptureSink::clear() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
}

}  // namespace logging

// Writes only the length, so a 12-byte value appears as "<redacted 12 bytes>".
fmt::format_context::iterator fmt::formatter<logging::Redacted>::format(const logging::Redacted& r,
                                                                        format_context& ctx) const {
  return fmt::format_to(ctx.out(), "<redacted {} bytes>", r.bytes);
}
