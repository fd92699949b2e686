#include "telemetry/run_marker.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "fsutil/atomic_write.hpp"
#include "fsutil/private_read.hpp"
#include "telemetry/events.hpp"
#include "utils/unicode.hpp"

namespace telemetry {

std::atomic<bool> PREVIOUS_RUN_UNCLEAN{false};

namespace {

constexpr std::size_t MARKER_READ_LIMIT = 4096;

// The marker this process wrote; in production the same folder as DIR.
std::mutex marker_mutex;
std::optional<std::filesystem::path> written_marker;
constexpr std::size_t VERSION_MAX = 32;

// Whatever the previous run wrote, reduced to something safe to send.
std::string reported_version(std::string_view text) {
  auto trimmed = utils::trim(text);
  bool ok =
      !trimmed.empty() && trimmed.size() <= VERSION_MAX && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
      });
  return ok ? std::string(trimmed) : std::string("unknown");
}

}  // namespace

void start_run(const std::filesystem::path& app_data, const std::string& version) {
  auto marker = app_data / "telemetry.running";
  auto previous = fsutil::read_private(marker, MARKER_READ_LIMIT);
  // A marker too long to be ours still says the last run did not end cleanly.
  bool oversized = !previous && previous.error().code == "too_large";
  bool was_running = oversized || (previous && utils::is_valid_utf8(*previous));
  (void)fsutil::atomic_write(marker, version);
  {
    std::lock_guard lock(marker_mutex);
    written_marker = marker;
  }
  if (was_running) {
    event(Event{"unclean_exit", {{"version", oversized ? "unknown" : reported_version(*previous)}}});
    PREVIOUS_RUN_UNCLEAN.store(true);
    FLUSH.notify_one();
    return;
  }
  PREVIOUS_RUN_UNCLEAN.store(false);
  struct stat st {};
  if (::stat((app_data / "telemetry.crash").c_str(), &st) == 0) FLUSH.notify_one();
}

void end_run() {
  std::lock_guard lock(marker_mutex);
  if (written_marker) ::unlink(written_marker->c_str());
}

}  // namespace telemetry
