#pragma once
// The run marker: telemetry.running holds the running version from start until a clean
// exit deletes it, so finding it at start means the previous run ended uncleanly.
#include <filesystem>
#include <string>

#include "telemetry/buffer.hpp"

namespace telemetry {

// Start-up: reads the previous marker, writes `version` in its place, then records
// `unclean_exit` (with the previous run's version, or "unknown"), marks the buffer's
// previous run unclean and wakes the uploader when a marker was there; wakes it too when
// crash lines wait. Never fails.
void start_run(Buffer& buffer, const std::filesystem::path& app_data, const std::string& version);

// Clean exit: deletes the telemetry.running that the latest start_run wrote (else the one
// in the buffer's folder, if that is set). Never fails.
void end_run(Buffer& buffer);

}  // namespace telemetry
