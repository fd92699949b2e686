#include "telemetry/crash.hpp"

#include <memory>

#include <fmt/format.h>

#include "fsutil/atomic_write.hpp"
#include "fsutil/private_read.hpp"
#include "utils/check.hpp"
#include "utils/error_codes.hpp"

namespace telemetry {

namespace {

constexpr std::size_t CRASH_FILE_CAP = 1024;
// CMake's folder for library sources it downloads; our own paths are already relative to
// the checkout (-ffile-prefix-map).
constexpr std::string_view DEPENDENCY_CACHE_MARKER = "/_deps/";

}  // namespace

std::string crash_hash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return fmt::format("{:08x}", hash);
}

std::string crash_location(std::string_view file, unsigned line) {
  if (auto at = file.find(DEPENDENCY_CACHE_MARKER); at != std::string_view::npos) {
    file.remove_prefix(at + DEPENDENCY_CACHE_MARKER.size());
  }
  return fmt::format("{}:{}", file, line);
}

CrashReporter::CrashReporter(std::filesystem::path app_data, std::string version)
    : app_data_(std::move(app_data)), version_(std::move(version)) {}

void CrashReporter::write_crash_report(const std::source_location& where) {
  auto hash = crash_hash(crash_location(where.file_name(), where.line()));
  std::lock_guard lock(mutex_);
  if (!seen_.insert(hash).second) return;
  auto path = app_data_ / "telemetry.crash";
  // Appending is a read and a private rewrite: a link or anything but a regular file in
  // the file's place is left alone, and no line ever lands outside the app's folder.
  auto existing = fsutil::read_private(path, CRASH_FILE_CAP);
  if (!existing && existing.error().code != utils::NOT_FOUND) return;
  std::string content = existing ? std::move(*existing) : std::string();
  if (content.size() >= CRASH_FILE_CAP) return;
  content += fmt::format("{} {}\n", hash, version_);
  (void)fsutil::atomic_write(path, content);
}

void install_crash_hook(const std::filesystem::path& app_data, std::string version) {
  static std::once_flag installed;
  std::call_once(installed, [&] {
    // Lives for the process: the hook may run on any thread until the very end.
    auto* reporter = new CrashReporter(app_data, std::move(version));
    auto previous = std::make_shared<utils::CrashHook>();
    *previous = utils::set_crash_hook([reporter, previous](const std::source_location& where) {
      reporter->write_crash_report(where);
      if (*previous) (*previous)(where);
    });
  });
}

}  // namespace telemetry
