#pragma once
// The simulated session's input path: physical keys and buttons become tap events, pass
// through the installed taps newest first (each may swallow), and what is left reaches the
// frontmost application. Keeps the combined modifier flags and the press counters.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/event_tap.hpp"
#include "platform/secure_input.hpp"
#include "platform/sim/recorder.hpp"

namespace platform::sim {

class SimEventHub final : public EventTap {
 public:
  // While `secure_input` reports on, key presses and releases skip every tap and go
  // straight to the frontmost application, as secure keyboard entry does.
  explicit SimEventHub(Recorder& recorder, const SecureInput* secure_input = nullptr)
      : recorder_(recorder), secure_input_(secure_input) {}
  ~SimEventHub() override;

  // Records "event_tap.create"; a scripted failure refuses the tap.
  PResult<std::unique_ptr<EventTapPort>> create_tap(TapCallback callback) override;
  std::uint64_t combined_flags() override;
  std::optional<std::uint32_t> event_counter(TapEventType type) override;

  // Test controls, any thread but never a tap's own. Each returns once every tap has
  // handled the event; the answer says whether the application got it.
  //
  // One physical key down or up by virtual key code. Modifier keys (fn included) post a
  // flags-changed event with the new flags; caps lock toggles its lock on each press and
  // posts nothing on release; every other key posts key down/up with the current flags.
  // Pressing a key that is already down is an auto-repeat.
  TapVerdict press_key(std::uint16_t key_code);
  TapVerdict release_key(std::uint16_t key_code);
  // Mouse button 0 left, 1 right, 2 and up other buttons.
  TapVerdict press_button(std::int64_t button);
  TapVerdict release_button(std::int64_t button);
  // Posts one raw event as it is, without touching the held-key state.
  TapVerdict post(const TapEvent& event);

  // The system turns every tap off; they see nothing until re-enabled.
  void disable_taps();
  // Sends the disable notice to every live tap (enabled or not) and waits for it to be handled.
  void send_disable_notice(TapEventType reason);
  // Every tap's port becomes invalid: their run() returns and they never deliver again.
  void invalidate_taps();

  // What reached the frontmost application, in order.
  std::vector<TapEvent> delivered() const;
  void forget_delivered();
  // The chords each live tap asked to have swallowed, newest tap first.
  std::vector<std::vector<SwallowChord>> swallow_chords() const;
  std::size_t live_taps() const;

  struct TapState;
  // The live taps, newest first; shared with each port so that a port dropped after the
  // hub is gone finds nothing to leave.
  struct Taps {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<TapState>> list;
  };

 private:
  TapVerdict deliver(const TapEvent& event);
  TapEvent key_event_locked(std::uint16_t key_code, bool down);

  Recorder& recorder_;
  const SecureInput* secure_input_;
  std::shared_ptr<Taps> taps_ = std::make_shared<Taps>();
  mutable std::mutex mutex_;
  std::vector<std::uint16_t> held_keys_;
  std::uint64_t flags_ = 0;
  bool caps_locked_ = false;
  std::uint32_t key_downs_ = 0;
  std::uint32_t left_downs_ = 0;
  std::uint32_t right_downs_ = 0;
  std::uint32_t other_downs_ = 0;
  std::vector<TapEvent> delivered_;
  std::mutex post_mutex_;  // one event in the path at a time, as in the system
};

}  // namespace platform::sim
