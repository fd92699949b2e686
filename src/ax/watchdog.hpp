#pragma once
// The Accessibility watchdog. Pasting, reading the focused field and the own hotkey
// engine all need the Accessibility grant, which the user can withdraw at any time. The
// watchdog polls it every 1.5 s and acts only on a change: it publishes the trust as a
// process-wide byte and as "ax-state-event", tears the own engine and any recording down
// when trust goes (and tells the user), and restarts the engine when trust comes back.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace ax {

inline constexpr std::chrono::milliseconds WATCHDOG_PERIOD{1500};

// The trust byte (the run's AX_TRUST_STATE): 0 not yet known (before the first poll), 1
// trusted, 2 not trusted. Written only by the running watchdog; anyone reads it without a
// lock (and may see the old value for up to a poll).
inline constexpr std::uint8_t TRUST_UNKNOWN = 0;
inline constexpr std::uint8_t TRUST_YES = 1;
inline constexpr std::uint8_t TRUST_NO = 2;

enum class AxTransition : std::uint8_t { None, Initial, Revoked, Granted };
std::string_view transition_name(AxTransition transition);

// What a change of trust touches in the rest of the app. Every hook runs on the
// watchdog's thread and may block it; an empty hook skips its step.
struct WatchdogHooks {
  std::function<bool()> trusted;  // a fresh check of the grant
  // When the platform tells of every change of the grant: called once with the wake-up to
  // run on each change, it answers a handle that keeps that wake-up registered. A null
  // answer (or no hook) means the platform cannot tell, and the grant is polled.
  std::function<std::shared_ptr<void>(std::function<void()> changed)> watch_trust;
  // Stops the own hotkey engine's manager and waits for it; does nothing when the own
  // engine's state was never registered.
  std::function<void()> stop_hotkey_engine;
  std::function<void()> restart_hotkey_engine;
  // Cancels the running dictation when one records; its samples are dropped.
  std::function<void()> cancel_recording;
  std::function<void(std::string_view usage_event)> usage_event;  // "ax_revoked", "perm_ax_granted"
  std::function<void(const std::string& body)> notify;
  std::function<void()> show_main_window;
  // "ax-state-event" to every window; a failure is the caller's to ignore.
  std::function<void(const std::string& payload_json)> emit_state;
  std::function<void()> tray_sync;
  // The byte to publish to: the run's AX_TRUST_STATE in the app; null publishes nothing.
  std::atomic<std::uint8_t>* trust_state = nullptr;
};

// {"trusted":true} / {"trusted":false}: the event payload and the answer of get_ax_state.
std::string ax_state_json(bool trusted);

// One poll against the last trust seen (empty before the first); applies the transition's
// side effects and answers it.
AxTransition poll_once(const WatchdogHooks& hooks, std::optional<bool>& last);

// The watchdog thread's body: a first poll at once, then one every WATCHDOG_PERIOD on
// `clock`, or only on the platform's word of a change when it gives one; returns once
// `stop` is set.
void watchdog_loop(const WatchdogHooks& hooks, utils::Clock& clock, utils::StopFlag& stop);

}  // namespace ax
