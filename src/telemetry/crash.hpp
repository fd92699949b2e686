#pragma once
// Crash lines: an internal-check failure appends "<8 hex of the location's hash>
// <version>\n" to telemetry.crash in the application data folder, once per location and
// process, while the file is under 1024 bytes; the uploader turns the lines into events.
#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace telemetry {

// 32-bit FNV-1a of the text, as 8 lower-case hex digits.
std::string crash_hash(std::string_view text);

// Chains the crash-line writer in front of the current crash hook. Once per process.
void install_crash_hook(const std::filesystem::path& app_data, std::string version);

// The writer itself; never fails.
void write_crash_report(const std::filesystem::path& app_data, const std::string& version,
                        const std::source_location& where);

}  // namespace telemetry
