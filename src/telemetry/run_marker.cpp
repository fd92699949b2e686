#include "telemetry/run_marker.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "fsutil/atomic_write.hpp"
#include "fsutil/private_read.hpp"
#include "utils/error_codes.hpp"
#include "utils/unicode.hpp"

namespace telemetry {

namespace {

constexpr std::size_t MARKER_READ_LIMIT = 4096;

// Whatever the previous run wrote, reduced to something safe to send.
std::string reported_version(std::string_view text) {
  auto trimmed = utils::trim(text);
  return is_token(trimmed) ? std::string(trimmed) : std::string("unknown");
}

}  // namespace

void start_run(Buffer& buffer, const std::filesystem::path& app_data, const std::string& version) {
  auto marker = app_data / "telemetry.running";
  auto previous = fsutil::read_private(marker, MARKER_READ_LIMIT);
  // A marker too long to be ours still says the last run did not end cleanly.
  bool oversized = !previous && previous.error().code == utils::TOO_LARGE;
  bool was_running = oversized || (previous && utils::is_valid_utf8(*previous));
  (void)fsutil::atomic_write(marker, version);
  buffer.set_marker_dir(app_data);
  if (was_running) {
    buffer.event(UncleanExit{oversized ? "unknown" : reported_version(*previous)});
    buffer.set_previous_run_unclean(true);
    buffer.flush().notify_one();
    return;
  }
  buffer.set_previous_run_unclean(false);
  struct stat st {};
  if (::lstat((app_data / "telemetry.crash").c_str(), &st) == 0) buffer.flush().notify_one();
}

void end_run(Buffer& buffer) {
  auto dir = buffer.marker_dir();
  if (!dir) dir = buffer.dir();
  if (dir) ::unlink((*dir / "telemetry.running").c_str());
}

}  // namespace telemetry
