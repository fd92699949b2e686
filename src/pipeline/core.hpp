#pragma once
// The dictation pipeline of one process: what it needs of its neighbours, the live
// dictation values it shares with the stream router and the cap task, and the hand-over
// of a live session's result to its stop task. The running app makes one for the run;
// tests make a fresh one per case.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/live.hpp"
#include "pipeline/outcome.hpp"
#include "settings/app_settings.hpp"
#include "stt/soniox.hpp"
#include "utils/channel.hpp"
#include "utils/clock.hpp"

namespace api {
class Api;
}
namespace delivery {
struct CapturedDestination;
}
namespace bridge {
class EventSink;
}
namespace framework {
class App;
}
namespace managers::history {
class HistoryManager;
}
namespace queue {
class Queue;
}
namespace telemetry {
class Buffer;
}

namespace pipeline {

class Host;
class StreamRouter;

struct Deps {
  runtime::Runtime& rt;
  utils::Clock& clock;
  std::function<settings::AppSettings()> settings;
  api::Api& api;
  queue::Queue& queue;
  StreamRouter& router;
  // The registered history, null before start-up made it.
  std::function<std::shared_ptr<managers::history::HistoryManager>()> history;
  std::function<std::string()> frontmost_bundle_id;
  // True when the machine has no route to the internet; absent: online.
  std::function<bool()> offline_now;
  // The app handle and its typed events for live dictations; null in runs without the app.
  framework::App* app = nullptr;
  bridge::EventSink* events = nullptr;
  // The run's telemetry, which keeps the spans of dictations that delivered nothing; null
  // in runs without the app.
  telemetry::Buffer* telemetry = nullptr;
  // The speech service's trust; its sessions run on `clock` above.
  stt::soniox::SessionEnv stt{};
  std::string app_version = "4.0.0";
  std::chrono::milliseconds grace{200};
};

// What the stop task takes over from the live dictation besides its record.
struct LiveExtras {
  std::uint64_t gen = 0;
  // The session's one result; closed without one when its task failed or was dropped.
  std::shared_ptr<utils::Receiver<SessionResult>> result;
  std::shared_ptr<delivery::CapturedDestination> destination;
};

class Core {
 public:
  // `host` (borrowed for the run) is what live dictations show and call; null: none. `state`
  // is borrowed for the core's life.
  Core(Deps deps, Host* host, LiveState& state) : deps(std::move(deps)), host(host), state(state) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  Deps deps;
  Host* host;
  LiveState& state;

  void put_extras(LiveExtras extras);
  // The extras of generation `gen`, taken out; none when a newer start replaced them.
  std::optional<LiveExtras> take_extras(std::uint64_t gen);

 private:
  std::mutex extras_mutex_;
  std::optional<LiveExtras> extras_;
};

}  // namespace pipeline
