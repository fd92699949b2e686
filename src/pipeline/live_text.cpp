/*
 * Turns each transcript update into a saved draft and an event for the capsule, and keeps a weak
 * list of drafts so that they can be discarded from outside the session. The callback and
 * discard_drafts meet only at the draft's own lock.
 */
#include "pipeline/live_text.hpp"

#include <string>
#include <utility>
#include <vector>

#include "bridge/typed_events.hpp"
#include "pipeline/recovery.hpp"
#include "utils/unicode.hpp"

namespace pipeline {

namespace {

void on_update(const LiveText& ctx, const stt::Transcript& transcript) {
  if (!ctx.abort->load() && !ctx.key_up->released()) {
    std::optional<std::int64_t> row;
    {
      std::lock_guard lock(ctx.checkpoint->mutex);
      ctx.checkpoint->checkpoint.capture(transcript.raw(true), false);
      // The row is read under the same lock as the save, then carried out so that publishing runs
      // with the draft unlocked.
      row = ctx.checkpoint->checkpoint.row();
    }
    // A callback of generation 4 arriving when the counter is at 5 still saves its own draft, but
    // leaves the newer dictation's recovery context alone.
    if (ctx.live && ctx.state->GEN.load() == ctx.gen) {
      publish_partial_recovery(*ctx.state, ctx.router, ctx.session_id, row);
    }
  }
  if (ctx.events) {
    // A failed emit is dropped: the next update sends a fresh snapshot.
    (void)bridge::StreamTextEvent::emit(*ctx.events, std::string(utils::trim_start(transcript.committed())),
                                        transcript.tentative());
  }
}

}  // namespace

void track_draft(LiveState& state, const std::shared_ptr<SharedCheckpoint>& draft) {
  std::lock_guard lock(state.drafts_mutex);
  std::erase_if(state.DRAFTS, [](const auto& kept) { return kept.expired(); });
  state.DRAFTS.push_back(draft);
}

void discard_drafts(LiveState& state) {
  std::vector<std::weak_ptr<SharedCheckpoint>> drafts;
  {
    std::lock_guard lock(state.drafts_mutex);
    // Working on a copy frees the list while a slow save holds up one draft.
    drafts = state.DRAFTS;
  }
  for (const auto& weak : drafts) {
    auto draft = weak.lock();
    if (!draft) continue;
    // A save under way when the setting changed ends first, so its row goes too.
    std::lock_guard lock(draft->mutex);
    draft->checkpoint.discard();
  }
}

stt::soniox::Emit emit_stream_text(LiveText ctx) {
  auto shared = std::make_shared<const LiveText>(std::move(ctx));
  return [shared](const stt::Transcript& transcript) { on_update(*shared, transcript); };
}

}  // namespace pipeline
