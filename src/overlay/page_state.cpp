/*
 * Reduces the stream of events sent to the capsule page to a short list that can be replayed.
 * note() files each event by name: single slots for flags, notice and pet frame, and a queue for
 * the current show. read_json() writes the slots and the queue out in replay order; one mutex
 * guards both sides.
 */
#include "overlay/page_state.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "bridge/command_id.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace overlay {

namespace {

namespace names = bridge::event_names;

constexpr std::string_view STREAM_TEXT = "stream-text-event";
constexpr std::string_view STREAM_PHASE = "stream-phase-event";
constexpr std::string_view RECORDING_LIMIT = "recording-limit-event";
constexpr std::string_view PET_ROAM_RENDER = "pet-roam-render";

// Events that set their part of the capsule whole: only the last one counts. The phase
// event is not among them, since it keeps the last work kind that was not null.
constexpr std::array<std::string_view, 8> LAST_ONE_COUNTS = {
    names::MIC_LEVEL,    names::RECORDING_READY, names::OVERLAY_DONE, names::OVERLAY_COPY,
    names::OVERLAY_FOLD, names::OVERLAY_FEATURE, STREAM_TEXT,         RECORDING_LIMIT,
};

bool last_one_counts(std::string_view name) {
  return std::find(LAST_ONE_COUNTS.begin(), LAST_ONE_COUNTS.end(), name) != LAST_ONE_COUNTS.end();
}

// A recording or streaming show resets everything earlier events of the show set.
bool starts_afresh(std::string_view mode_json) {
  // Compares raw JSON text, so the quotes are part of the match.
  return mode_json == R"("recording")" || mode_json == R"("streaming")";
}

}  // namespace

void PageState::note(std::string_view name, std::string_view payload_json) {
  Event event{std::string(name), std::string(payload_json)};
  std::lock_guard lock(mutex_);
  if (name == names::OVERLAY_LOCK) {
    lock_ = std::move(event);
  } else if (name == names::OVERLAY_OFFLINE) {
    offline_ = std::move(event);
  } else if (name == names::OVERLAY_NOTICE) {
    notice_ = std::move(event);
  } else if (name == PET_ROAM_RENDER) {
    pet_frame_ = std::move(event);
  } else if (name == names::HIDE_OVERLAY) {
    // The flags, the notice and the pet's frame survive a hide.
    show_.clear();
  } else if (name == names::SHOW_OVERLAY) {
    if (starts_afresh(payload_json)) show_.clear();
    pet_frame_.reset();
    show_.push_back(std::move(event));
  } else if (last_one_counts(name) || name == STREAM_PHASE) {
    if (last_one_counts(name)) {
      // The newer event goes to the end and does not take the old one's place: level 1, phase,
      // level 2 leaves phase, level 2. Phase events are not erased, so they pile up until a clear
      // or the size limit.
      std::erase_if(show_, [&](const Event& e) { return e.first == name; });
    }
    show_.push_back(std::move(event));
  } else {
    return;
  }
  while (show_.size() > MAX_SHOW_EVENTS) show_.pop_front();
}

std::string PageState::read_json() const {
  std::string out = R"({"events":[)";
  bool first = true;
  auto add = [&](const Event& e) {
    if (!first) out += ',';
    first = false;
    out += '[';
    out += json::dump(json::Value(e.first));
    out += ',';
    // The payload is already JSON and goes in unescaped; an invalid one would spoil the whole
    // answer.
    out += e.second;
    out += ']';
  };
  std::lock_guard lock(mutex_);
  for (const auto* kept : {&lock_, &offline_, &notice_}) {
    if (*kept) add(**kept);
  }
  for (const auto& e : show_) add(e);
  // Comes last because a capsule show replayed after it would clear the pet again.
  if (pet_frame_) add(*pet_frame_);
  out += "]}";
  return out;
}

}  // namespace overlay
