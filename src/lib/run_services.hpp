#pragma once
// What one run shares between its subsystems: made by process entry (each start-up test
// makes its own) and handed to every subsystem that uses a part of it, so that nothing
// of the run outlives it in a process-wide value.
#include <atomic>
#include <cstdint>
#include <memory>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "ax/watchdog.hpp"
#include "lib/pet_account.hpp"
#include "managers/audio/process_objects.hpp"
#include "queue/queue.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace lib {

struct RunServices {
  // The retry queue; its folder is set when start-up prepares the data folders.
  queue::Queue queue{utils::real_clock()};
  // What telemetry has not uploaded yet; start-up gives it its folder.
  telemetry::Buffer telemetry{utils::real_clock()};
  // The speech sessions opened and not yet seen closed; start-up gives it its folder.
  api::unsettled::Book unsettled;
  // The web-service client, built on first use from what start-up installs.
  api::ApiOnDemand web_service;
  // Where that client's account news go: the run's pet, once start-up made it.
  PetAccountNews pet_account;

  // Flags several threads read. The accessibility grant as the watchdog last saw it
  // (ax::TRUST_UNKNOWN / TRUST_YES / TRUST_NO).
  std::atomic<std::uint8_t> AX_TRUST_STATE{ax::TRUST_UNKNOWN};
  // The own shortcut engine's event tap runs.
  std::atomic<bool> TAP_READY{false};
  // The pages reported a downloaded update waiting for the restart into it.
  std::atomic<bool> UPDATE_DOWNLOADED{false};
  // Whether the audio server lists the processes that capture audio (the pet's call
  // detection).
  managers::audio::ProcessObjectsProbe HAS_PROCESS_OBJECTS;
};

// The services of a run on the process runtime. Never freed: tasks still on that runtime
// may record telemetry or touch the queue while the process exits.
inline std::shared_ptr<RunServices> services_on_process_runtime() {
  return std::shared_ptr<RunServices>(new RunServices, [](RunServices*) {});
}

}  // namespace lib
