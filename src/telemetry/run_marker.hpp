#pragma once
// The run marker: telemetry.running holds the running version from start until a clean
// exit deletes it, so finding it at start means the previous run ended uncleanly.
#include <atomic>
#include <filesystem>
#include <string>

namespace telemetry {

// True when this run follows one that did not exit cleanly; set once at start-up, read
// by the pet thread, which rests for such a run.
extern std::atomic<bool> PREVIOUS_RUN_UNCLEAN;

// Start-up: reads the previous marker, writes `version` in its place, then records
// `unclean_exit` (with the previous run's version, or "unknown") and wakes the uploader
// when a marker was there; wakes it too when crash lines wait. Never fails.
void start_run(const std::filesystem::path& app_data, const std::string& version);

// Exit: deletes the telemetry.running that the latest start_run wrote. Never fails.
void end_run();

}  // namespace telemetry
