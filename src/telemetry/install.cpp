/*
 * Brings telemetry up in a fixed order, hands the upload loop to the caller's task starter, and
 * feeds parsed page events into the same buffer.
 */
#include "telemetry/install.hpp"

#include "bridge/dispatcher.hpp"
#include "telemetry/crash.hpp"
#include "telemetry/run_marker.hpp"

namespace telemetry {

void start(Buffer& buffer, StartDeps deps) {
  install_crash_hook(deps.app_data, deps.version);
  start_run(buffer, deps.app_data, deps.version);
  (void)buffer.set_dir(deps.app_data);
  buffer.once("first_launch", AppFirstLaunch{});
  if (deps.spawn) deps.spawn(upload_loop(buffer, std::move(deps.upload)));
}

void install_handlers(bridge::Dispatcher& dispatcher, Buffer& buffer) {
  dispatcher.set(bridge::CommandId::track_event, [&buffer](bridge::Call call) {
    auto event = call.arg("event", read_event);
    if (!event) return call.reject(event.error());
    // A dropped kind still resolves with null, so the page sees no difference from a buffered one.
    if (!native_only(*event)) buffer.event(std::move(*event));
    call.resolve_null();
  });
}

}  // namespace telemetry
