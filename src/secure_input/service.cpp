/*
 * Follows the platform's secure-entry flag on one thread and turns it into shared state, log lines
 * and page events. monitor_loop() sleeps, then calls sample_once(), which compares the flag with
 * the last sample and goes on to on_sample_on() or on_sample_off(). A stretch that reaches
 * SUSTAIN_SECS runs the fallback reconcile, and its end runs it again. Other threads read the same
 * state through read_secure_input_state(), so the guarded fields are touched only under their
 * mutexes, one at a time.
 */
#include "secure_input/service.hpp"

#include "logging/log.hpp"
#include "platform/secure_input.hpp"
#include "secure_input/culprit.hpp"
#include "secure_input/fallback.hpp"
#include "settings/commands.hpp"
#include "utils/threads.hpp"

namespace secure_input {

namespace {

using namespace std::chrono_literals;

constexpr auto SAMPLE_PERIOD = 1s;

void tray_and_emit(SecureInputService& service) {
  if (service.host().tray_sync) service.host().tray_sync();
  emit_changed(service);
}

void on_sample_on(SecureInputService& service, bool was_on) {
  auto& state = service.state();
  if (!was_on) {
    auto culprit = lookup_culprit(service.host().processes);
    if (culprit) {
      LOG_INFO("SecureInput ENABLED (held by pid {} '{}')", culprit->pid, culprit->name);
    } else {
      LOG_INFO("SecureInput ENABLED (no visible holder)");
    }
    // Taken after the lookup, which may be slow: the stretch is timed from here.
    {
      std::lock_guard lock(state.since_mutex);
      state.enabled_since = service.host().clock.now();
    }
    std::lock_guard lock(state.culprit_mutex);
    state.culprit = culprit;
  }
  // The fallback is started once in a stretch; later samples stop here.
  if (state.sustained.load()) return;
  std::optional<utils::Clock::Instant> since;
  {
    std::lock_guard lock(state.since_mutex);
    since = state.enabled_since;
  }
  if (!since) return;
  // The cast drops fractions: 2.9 s counts as 2 and waits for a later sample, 3.0 s passes.
  auto held = std::chrono::duration_cast<std::chrono::seconds>(service.host().clock.now() - *since);
  if (held.count() < SUSTAIN_SECS) return;
  LOG_WARN("SecureInput held for {}s — keyed shortcuts are blocked; activating fallback", SUSTAIN_SECS);
  // Set before the reconcile, so that a status read during it already shows the stretch as
  // sustained.
  state.sustained.store(true);
  reconcile_fallback(service);
}

void on_sample_off(SecureInputService& service, bool was_on) {
  auto& state = service.state();
  // Every off sample clears the refusal; the old value tells below whether the pages must hear of
  // it.
  bool was_blocked = state.recorder_blocked.exchange(false);
  if (was_on) {
    LOG_INFO("SecureInput DISABLED");
    {
      std::lock_guard lock(state.since_mutex);
      state.enabled_since.reset();
    }
    {
      std::lock_guard lock(state.culprit_mutex);
      state.culprit.reset();
    }
    if (state.sustained.exchange(false)) return reconcile_fallback(service);
    return tray_and_emit(service);
  }
  if (state.sustained.exchange(false)) return reconcile_fallback(service);
  // Off at both samples: only a cleared refusal is news, so an idle monitor sends nothing.
  if (was_blocked) tray_and_emit(service);
}

}  // namespace

void SecureInputService::start_monitor() {
  // The flag stays set after stop_monitor(), so a stopped monitor is not started again.
  if (state_.monitor_started.exchange(true)) return;
  monitor_ = utils::named_thread("mirn-secure-in", [this] { monitor_loop(*this, stop_); });
}

void SecureInputService::stop_monitor() {
  // The stop comes first, or join() would wait for a loop that goes on. The exit hook and the
  // destructor both end here; the later call finds the thread no longer joinable. The monitor
  // thread must not call this, as it cannot join itself.
  stop_.stop();
  if (monitor_.joinable()) monitor_.join();
}

SecureInputStatus read_secure_input_state(SecureInputService& service) {
  auto& state = service.state();
  SecureInputStatus status;
  // Asked live, so it can run ahead of the sampled fields: just after entry turns on, `enabled` is
  // true while the culprit is still empty.
  status.enabled = service.host().secure_input.enabled();
  {
    std::lock_guard lock(state.culprit_mutex);
    if (state.culprit) {
      status.culprit_pid = state.culprit->pid;
      status.culprit_name = state.culprit->name;
    }
  }
  std::lock_guard lock(state.fallback_mutex);
  status.sustained = state.sustained.load();
  status.recorder_blocked = state.recorder_blocked.load();
  status.covered_bindings = state.fallback.covered;
  status.degraded_bindings = state.fallback.degraded;
  status.uncovered_bindings = state.fallback.uncovered;
  status.fallback_active = !state.fallback.registrations.empty();
  return status;
}

// Takes culprit_mutex and fallback_mutex through the snapshot, so the caller must hold neither.
void emit_changed(SecureInputService& service) {
  auto sent = service.host().emitter.emit("secure-input-changed", status_json(read_secure_input_state(service)));
  if (!sent) LOG_ERROR("Failed to emit secure-input-changed: {}", sent.error().detail);
}

void sample_once(SecureInputService& service) {
  bool on = service.host().secure_input.enabled();
  bool was_on = service.state().enabled.exchange(on);
  if (on) return on_sample_on(service, was_on);
  on_sample_off(service, was_on);
}

void monitor_loop(SecureInputService& service, utils::StopFlag& stop) {
  LOG_INFO("secure-input monitor started");
  // Where the platform says when secure entry changes, the monitor sleeps until it does
  // while entry is off; while it is on, a stretch is timed by the sample every second.
  // Entry already on when the watch begins brings no word of a change, so the platform is
  // asked too before sleeping without end.
  const auto watch = service.host().secure_input.watch([&stop] { stop.wake(); });
  auto next = [&] {
    if (watch && !service.state().enabled.load() && !service.host().secure_input.enabled()) {
      return stop.sleep_until_woken();
    }
    return stop.sleep_for(service.host().clock, SAMPLE_PERIOD);
  };
  while (next()) {
    // Catching inside the loop lets the next sample run after a failed one.
    try {
      sample_once(service);
    } catch (const std::exception& e) {
      LOG_ERROR("secure-input sample failed: {}", e.what());
    }
  }
}

}  // namespace secure_input
