#include "telemetry/crash.hpp"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "utils/check.hpp"

namespace telemetry {

namespace {

constexpr off_t CRASH_FILE_CAP = 1024;

std::mutex seen_mutex;
std::set<std::string> crash_seen;

}  // namespace

std::string crash_hash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return fmt::format("{:08x}", hash);
}

void write_crash_report(const std::filesystem::path& app_data, const std::string& version,
                        const std::source_location& where) {
  // Source paths are already relative to the source tree (-ffile-prefix-map), so the hash
  // is the same on every build machine.
  auto hash = crash_hash(fmt::format("{}:{}", where.file_name(), where.line()));
  std::lock_guard lock(seen_mutex);
  if (crash_seen.contains(hash)) return;
  auto path = app_data / "telemetry.crash";
  struct stat st {};
  bool full = ::stat(path.c_str(), &st) == 0 && st.st_size >= CRASH_FILE_CAP;
  if (!full) std::ofstream(path, std::ios::binary | std::ios::app) << hash << ' ' << version << '\n';
  crash_seen.insert(hash);
}

void install_crash_hook(const std::filesystem::path& app_data, std::string version) {
  auto previous = std::make_shared<utils::CrashHook>();
  *previous =
      utils::set_crash_hook([app_data, version = std::move(version), previous](const std::source_location& where) {
        write_crash_report(app_data, version, where);
        if (*previous) (*previous)(where);
      });
}

}  // namespace telemetry
