/*
 * Turns successive readings of the grant into transitions and runs the hooks that each transition
 * calls for. The loop owns the last reading and hands it by reference to each poll, which
 * compares, records and publishes the new value before it runs any side effect. A poll that finds
 * no change returns early and touches nothing. An exception from a hook ends that poll only; the
 * loop logs it and goes on to its next sleep.
 */
#include "ax/watchdog.hpp"

#include "ax/texts.hpp"
#include "logging/log.hpp"

namespace ax {

std::string_view transition_name(AxTransition transition) {
  switch (transition) {
    case AxTransition::None:
      return "None";
    case AxTransition::Initial:
      return "Initial";
    case AxTransition::Revoked:
      return "Revoked";
    case AxTransition::Granted:
      return "Granted";
  }
  return "None";
}

std::string ax_state_json(bool trusted) { return trusted ? R"({"trusted":true})" : R"({"trusted":false})"; }

namespace {

void call(const std::function<void()>& hook) {
  if (hook) hook();
}

// An empty `last` gives Initial whatever the reading, so starting without the grant stops no
// engine and sends no notice. After that, true then false is Revoked, and false then true is
// Granted.
AxTransition transition_of(const std::optional<bool>& last, bool now) {
  if (!last) return AxTransition::Initial;
  if (*last == now) return AxTransition::None;
  return now ? AxTransition::Granted : AxTransition::Revoked;
}

void on_revoked(const WatchdogHooks& hooks) {
  // The engine goes first so that no tap outlives the grant, then the recording it fed.
  call(hooks.stop_hotkey_engine);
  call(hooks.cancel_recording);
  if (hooks.usage_event) hooks.usage_event("ax_revoked");
  if (hooks.notify) hooks.notify(std::string(AX_REVOKED_NOTICE));
  call(hooks.show_main_window);
}

void on_granted(const WatchdogHooks& hooks) {
  call(hooks.restart_hotkey_engine);
  if (hooks.usage_event) hooks.usage_event("perm_ax_granted");
}

}  // namespace

AxTransition poll_once(const WatchdogHooks& hooks, std::optional<bool>& last) {
  // Without a check the reading is false: the first poll reports Initial and later ones None.
  bool trusted = hooks.trusted ? hooks.trusted() : false;
  AxTransition transition = transition_of(last, trusted);
  if (transition == AxTransition::None) return transition;
  last = trusted;
  // Published before the hooks below, so one that reads the byte sees the new trust.
  if (hooks.trust_state) hooks.trust_state->store(trusted ? TRUST_YES : TRUST_NO);
  LOG_INFO("accessibility trusted={} ({})", trusted, transition_name(transition));
  if (transition == AxTransition::Revoked) on_revoked(hooks);
  if (transition == AxTransition::Granted) on_granted(hooks);
  if (hooks.emit_state) hooks.emit_state(ax_state_json(trusted));
  call(hooks.tray_sync);
  return transition;
}

void watchdog_loop(const WatchdogHooks& hooks, utils::Clock& clock, utils::StopFlag& stop) {
  std::optional<bool> last;
  // Where the platform says when the grant changes, the watchdog sleeps until it does.
  const auto watch = hooks.watch_trust ? hooks.watch_trust([&stop] { stop.wake(); }) : nullptr;
  // The body runs before the first sleep, so one poll happens even when `stop` is already set.
  do {
    try {
      (void)poll_once(hooks, last);
    } catch (const std::exception& e) {
      // Nothing a transition calls may end the watchdog.
      LOG_ERROR("accessibility watchdog step failed: {}", e.what());
    }
  } while (watch ? stop.sleep_until_woken() : stop.sleep_for(clock, WATCHDOG_PERIOD));
}

}  // namespace ax
