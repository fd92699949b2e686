#include "lib/startup_markers.hpp"

#include "api/unsettled_dir.hpp"
#include "fsutil/private_dir.hpp"
#include "queue/root.hpp"
#include "telemetry/crash.hpp"
#include "telemetry/events.hpp"
#include "telemetry/run_marker.hpp"

namespace lib {

void prepare_data_folders(const std::filesystem::path& app_data) {
  (void)fsutil::create_private_dirs(app_data);
  api::unsettled::DIR.set(app_data);
  queue::root().init(app_data);
}

void start_telemetry(const std::filesystem::path& app_data, const std::string& version) {
  telemetry::install_crash_hook(app_data, version);
  telemetry::start_run(app_data, version);
  telemetry::DIR.set(app_data);
  telemetry::once("first_launch", telemetry::Event{"app_first_launch", {}});
}

}  // namespace lib
