#pragma once
// The event recorder, the once-per-installation events, the uploader's wake-up signal and
// the uploader task. Events wait in memory; turning them into upload batches comes with
// the telemetry subsystem; until then a pass of the uploader sends nothing.
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/async.hpp"
#include "utils/clock.hpp"
#include "utils/notifier.hpp"
#include "utils/set_once.hpp"

namespace telemetry {

struct Event {
  std::string name;                                        // "unclean_exit", "app_first_launch", …
  std::vector<std::pair<std::string, std::string>> props;  // e.g. {"version", "4.0.0"}
  bool operator==(const Event&) const = default;
};

// The application data folder holding telemetry.running, telemetry.crash and the
// once-markers; set at start-up, read by the uploader and the exit handler.
extern utils::SetOnce<std::filesystem::path> DIR;
// The uploader's wake-up; a signal given while it is not waiting is kept for its next wait.
extern utils::Notifier FLUSH;

// Buffers the event; wakes the uploader once 20 are buffered. Any thread.
void event(Event e);
// A copy of the buffer.
std::vector<Event> buffered();
// Records the event only when the marker "telemetry.<key>" does not exist in DIR yet,
// creating it; nothing while DIR is unset.
void once(const std::string& key, Event e);

// The uploader's body: a pass every 60 s or when woken. Runs until its runtime stops.
runtime::Task<void> upload_loop(utils::Clock& clock);
// Number of passes the uploader made in this process.
std::uint64_t upload_passes();

}  // namespace telemetry
