#pragma once
// How telemetry joins the running app: its start-up steps (crash hook, run marker, folder,
// first-launch event, uploader) in their fixed order, and the pages' `track_event` command.
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/async.hpp"
#include "telemetry/buffer.hpp"
#include "telemetry/upload.hpp"

namespace bridge {
class Dispatcher;
}

namespace telemetry {

struct StartDeps {
  std::filesystem::path app_data;
  std::string version;
  UploadDeps upload;
  // Starts the uploader task on the shared runtime for the rest of the run.
  std::function<void(runtime::Task<void> task)> spawn;
};

// Start-up, once, after the data folders exist: the crash hook, the run marker, the
// buffer's folder (unless set), the once-per-installation `app_first_launch`, then the
// uploader.
void start(Buffer& buffer, StartDeps deps);

// `track_event`: the pages' events are read strictly against the same list; the kinds only
// the native side sends are accepted and dropped.
void install_handlers(bridge::Dispatcher& dispatcher, Buffer& buffer);

}  // namespace telemetry
