#pragma once
// Crash lines: an internal-check failure appends "<8 hex of the location's hash>
// <version>\n" to telemetry.crash in the application data folder, once per location and
// process, while the file is under 1024 bytes; the uploader turns the lines into events.
// The file is written like every file of the app: private (0600) and never through a
// link put in its place.
#include <filesystem>
#include <mutex>
#include <set>
#include <source_location>
#include <string>
#include <string_view>

namespace telemetry {

// 32-bit FNV-1a of the text, as 8 lower-case hex digits.
std::string crash_hash(std::string_view text);

// "path:line" of a failure, the path cut after the folder where the build keeps
// downloaded library sources, so that the hash does not depend on the build machine.
std::string crash_location(std::string_view file, unsigned line);

class CrashReporter {
 public:
  CrashReporter(std::filesystem::path app_data, std::string version);

  // Writes the line for this location unless it was handled already in this process or
  // the file holds 1024 bytes or more. Never fails; any thread.
  void write_crash_report(const std::source_location& where);

 private:
  const std::filesystem::path app_data_;
  const std::string version_;
  std::mutex mutex_;
  std::set<std::string> seen_;  // CRASH_SEEN: hashes handled in this process
};

// Chains the process's crash-line writer in front of the current crash hook. Once per
// process; later calls do nothing.
void install_crash_hook(const std::filesystem::path& app_data, std::string version);

}  // namespace telemetry
