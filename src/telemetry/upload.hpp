#pragma once
// The uploader: every 60 s, or at once when the buffer asks, it turns waiting crash lines
// into events and posts at most 50 spans and 50 events to the web service. Failures that
// may pass (network, server trouble) put the batch back in front with a 60 s pause;
// refusals drop it with the warning "telemetry batch dropped: {error}".
#include <cstddef>
#include <functional>
#include <string>

#include "runtime/async.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace api {
class Api;
}

namespace telemetry {

inline constexpr std::size_t BATCH_MAX = 50;
inline constexpr auto UPLOAD_PERIOD = std::chrono::seconds(60);
inline constexpr auto UPLOAD_TIMEOUT = std::chrono::seconds(10);

// The request body: {"app_version","events":[{"at","name","props"}…],"spans":[…]}, every
// object's keys ascending, absent marks and optional props left out.
std::string body(const Batch& batch, std::string_view app_version);

// Reads telemetry.crash in the buffer's folder and deletes it; each line "<hash> <version>"
// whose halves are tokens becomes a `crash` event. Lines that are malformed or not UTF-8
// are skipped. A file that cannot be read (missing, a link, unreadable) stays.
void take_crash_file(Buffer& buffer);

struct UploadDeps {
  utils::Clock& clock;
  // The process's web-service client, built on first use.
  std::function<api::Api&()> web_service;
  std::string app_version;
};

// One pass: crash lines, drain, send, then the outcome. Answers true when the batch went
// back for a retry (the caller pauses).
runtime::Task<bool> upload_pass(Buffer& buffer, const UploadDeps& deps);
// Passes forever; the only uploader of the process. Ends only when its task is aborted.
runtime::Task<void> upload_loop(Buffer& buffer, UploadDeps deps);

}  // namespace telemetry
