#pragma once
// What a dictation carries from its start to its later stages, in one object owned for
// the run and reached through the actions' context.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/delivery.hpp"
#include "chord/chord.hpp"
#include "utils/clock.hpp"

namespace actions {

// The destination probe handed from a dictation's start to its stop.
struct AxProbe {
  std::string bundle_id;
  std::shared_ptr<DestinationProbe> probe;
};

class AxProbeSlot {
 public:
  void put(AxProbe probe);
  std::optional<AxProbe> take();

 private:
  std::mutex mutex_;
  std::optional<AxProbe> slot_;
};

// The last cancelled dictation's audio, kept for paste-last.
struct CancelledRecording {
  std::vector<float> samples;  // 16 kHz mono
  utils::Clock::Instant kept_at{};
  std::string bundle_id;
};

inline constexpr std::chrono::seconds CANCELLED_VALID_FOR{15};

class CancelledSlot {
 public:
  // Replaces the content (none empties it).
  void replace(std::optional<CancelledRecording> record);
  // A call that empties the slot only while it still holds the record kept at `kept_at`.
  // It holds the slot weakly: a timer may run it after the dictation's state is gone.
  std::function<void()> expiry(utils::Clock::Instant kept_at);
  // Takes the record out; one older than 15 s at `now` is dropped (a clock that stepped
  // back counts as valid).
  std::optional<CancelledRecording> take_valid(utils::Clock::Instant now);

 private:
  struct Content {
    std::mutex mutex;
    std::optional<CancelledRecording> slot;
  };
  std::shared_ptr<Content> content_ = std::make_shared<Content>();
};

// The dictation's state: flags set at each start and read by later stages, the slots
// that hand a value from one stage to the next, and the chord detector. The dictation
// parts own one for the run; tests make a fresh one per case. Flags are read and written
// from any thread.
struct DictationState {
  // The running dictation is the onboarding's in-window try (shortcut text "in-app").
  std::atomic<bool> IN_APP_TRY{false};
  // The running dictation was started by the `command` binding.
  std::atomic<bool> COMMAND_MODE{false};
  // Advanced at each dictation start: destinations and paste steps of earlier dictations
  // stop counting.
  std::atomic<std::uint64_t> DELIVERY_GEN{0};
  AxProbeSlot AX_PROBE;
  CancelledSlot CANCELLED;
  // The running dictation was started from the pet widget: the capsule shows and levels
  // flow even while the capsule is switched off. Set at each dictation start, cleared
  // whenever the transcription coordinator is idle.
  std::atomic<bool> PET_WIDGET_SESSION{false};
  // The capsule is switched on (overlay style not none): gates its level meter, ready
  // event and done card.
  std::atomic<bool> OVERLAY_ENABLED{false};
  // The polish step is switched off; kept in step with the setting.
  std::atomic<bool> POLISH_OFF{false};
  // The key-up instant of the dictation being stopped: set on the coordinator thread for
  // exactly the duration of a stop action's call there, absent otherwise.
  std::optional<utils::Clock::Instant> KEY_UP_AT;
  // Was the dictation key a modifier for another key or a click? Counts nothing until
  // start-up installs the platform's counter source.
  chord::Detector chord{nullptr};
};

}  // namespace actions
