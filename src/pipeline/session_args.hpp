#pragma once
// The inputs of one dictation session, moved into its task: a live dictation's (built by
// the pipeline start) or a run over stored audio's (retry queue, Esc-undo), which has no
// app, no preflight and no recording limit.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chunked/manifest.hpp"
#include "pipeline/live.hpp"
#include "pipeline/stream_router.hpp"
#include "utils/clock.hpp"
#include "utils/oneshot.hpp"

namespace framework {
class App;
}
namespace bridge {
class EventSink;
}
namespace delivery {
struct CapturedDestination;
}

namespace pipeline {

// 16-bit little-endian mono PCM at 16 kHz.
using Pcm = std::vector<std::uint8_t>;

// The retry plan of a queued item.
struct ChunkPlan {
  std::optional<chunked::Manifest> manifest;  // absent while the item has no chunk manifest
  std::int64_t recorded_at = 0;               // Unix seconds
};

// Which form of plan came with a run (the grant request asks for chunks with any plan).
enum class PlanState : std::uint8_t { None, WithoutManifest, WithManifest };
PlanState plan_state(const std::optional<ChunkPlan>& plan);

struct SessionArgs {
  std::optional<utils::OneshotSender<std::uint32_t>> cap_tx;  // the granted seconds to the cap task
  framework::App* app = nullptr;       // absent for runs over stored audio: no notices, no events
  bridge::EventSink* events = nullptr;  // typed events; used only with `app`
  std::optional<std::string> retry_item;
  std::optional<std::string> operation_id;
  std::optional<std::string> retry_of;
  std::optional<Pcm> recorded_pcm;
  std::optional<ChunkPlan> chunk_plan;
  std::optional<utils::Clock::Instant> started_at;  // present exactly for live dictations
  // The password-field probe's answer (blocking pool); live dictations only.
  std::optional<utils::OneshotReceiver<bool>> secure_probe;
  Flag abort = new_flag();
  std::shared_ptr<KeyUpSlot> key_up = std::make_shared<KeyUpSlot>();
  Flag capped = new_flag();
  std::shared_ptr<delivery::CapturedDestination> destination;
  // The text before the caret for the polish context (blocking pool), when asked for.
  std::optional<utils::OneshotReceiver<std::optional<std::string>>> context_task;
  bool command = false;
  utils::Receiver<Frame> frames = closed_frames();

  // A receiver whose channel has ended already.
  static utils::Receiver<Frame> closed_frames();
};

}  // namespace pipeline
