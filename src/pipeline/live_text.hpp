#pragma once
// The live-text callback of a streaming session: after every change of the transcript it
// saves the draft (while the key is held), refreshes the recovery context, and shows the
// text on the capsule as "stream-text-event".
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "draft/checkpoint.hpp"
#include "pipeline/live.hpp"
#include "pipeline/stream_router.hpp"
#include "stt/soniox.hpp"

namespace bridge {
class EventSink;
}

namespace pipeline {

// The session's draft under its own lock.
struct SharedCheckpoint {
  explicit SharedCheckpoint(draft::Checkpoint c) : checkpoint(std::move(c)) {}
  std::mutex mutex;
  draft::Checkpoint checkpoint;
};

struct LiveText {
  Flag abort;
  std::shared_ptr<KeyUpSlot> key_up;
  bridge::EventSink* events = nullptr;  // null: a run without the app emits nothing
  std::shared_ptr<SharedCheckpoint> checkpoint;
  bool live = false;  // a live dictation, not a run over stored audio
  std::uint64_t gen = 0;
  std::string session_id;
  LiveState* state = nullptr;      // the core's
  StreamRouter* router = nullptr;  // the journal to bind; null without the app
};

// Keeps the session's draft where history switched off can reach it.
void track_draft(LiveState& state, const std::shared_ptr<SharedCheckpoint>& draft);
// History switched off: every dictation under way deletes its draft row and saves no
// draft again.
void discard_drafts(LiveState& state);

// The callback handed to the speech session. Never holds the key-up lock and the
// checkpoint lock at once.
stt::soniox::Emit emit_stream_text(LiveText ctx);

}  // namespace pipeline
