/*
 * Counts the kinds of key event that reach the process during a fixed window and pairs them with
 * the secure entry state. keyboard_diagnostic drains its listener until the deadline, passes each
 * event to count, and looks up the culprit only if secure entry was found on. Waiting and deadline
 * both follow env.clock. The window is used as given, so a caller that wants the limits applied
 * goes through window_secs first.
 */
#include "secure_input/diagnostic.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/write.hpp"
#include "logging/log.hpp"
#include "olvo_keys/listener.hpp"
#include "platform/secure_input.hpp"
#include "secure_input/culprit.hpp"

namespace secure_input {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t MIN_WINDOW_SECS = 3;
constexpr std::uint32_t MAX_WINDOW_SECS = 30;
constexpr auto IDLE_POLL = 10ms;

void count(const olvo_keys::KeyEvent& event, KeyboardDiagnosticReport& report) {
  // The order matters: an event without a key has nothing for is_mouse_key to test, and mouse
  // buttons are taken out before the split into down and up, so a press and a release each add one
  // to mouse.
  if (!event.key) {
    ++report.flags_changed;
  } else if (is_mouse_key(*event.key)) {
    ++report.mouse;
  } else if (event.is_key_down) {
    ++report.key_down;
  } else {
    ++report.key_up;
  }
}

std::uint32_t elapsed_ms(utils::Clock::Instant start, utils::Clock::Instant now) {
  // A negative difference cast to unsigned would become a huge duration.
  if (now < start) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  // Caps at 4294967295 ms, about 49.7 days, instead of wrapping round to a small number.
  return static_cast<std::uint32_t>(std::min<long long>(ms, UINT32_MAX));
}

}  // namespace

std::uint32_t window_secs(std::optional<std::uint32_t> asked) {
  if (!asked) return DEFAULT_WINDOW_SECS;
  return std::clamp(*asked, MIN_WINDOW_SECS, MAX_WINDOW_SECS);
}

std::expected<KeyboardDiagnosticReport, std::string> keyboard_diagnostic(const olvo_keys::Environment& env,
                                                                         platform::SecureInput& secure_input,
                                                                         platform::ProcessRunner& processes,
                                                                         std::uint32_t window) {
  auto listener = olvo_keys::KeyboardListener::start(env);
  if (!listener) return std::unexpected("Failed to create keyboard listener: " + listener.error().message());
  bool on_at_start = secure_input.enabled();
  const auto start = env.clock.now();
  const auto deadline = start + std::chrono::seconds(window);
  KeyboardDiagnosticReport report;
  while (env.clock.now() < deadline) {
    auto event = (*listener)->try_recv();
    // Sleeps only when nothing is waiting. The deadline is tested before each event, so a steady
    // stream cannot prolong the window.
    if (!event) {
      env.clock.sleep_for(IDLE_POLL);
      continue;
    }
    count(*event, report);
  }
  // Either reading is enough, so secure entry that ended or began while the window ran is still
  // reported.
  report.secure_input_enabled = on_at_start || secure_input.enabled();
  if (report.secure_input_enabled) {
    if (auto culprit = lookup_culprit(processes)) {
      report.culprit_pid = culprit->pid;
      report.culprit_name = culprit->name;
    }
  }
  LOG_INFO("keyboard diagnostic: secure_input={} key_down={} key_up={} flags_changed={} mouse={}",
           report.secure_input_enabled, report.key_down, report.key_up, report.flags_changed, report.mouse);
  // Taken after the culprit lookup, so time spent there counts too and the figure can exceed the
  // window.
  report.duration_ms = elapsed_ms(start, env.clock.now());
  return report;
}

std::string report_json(const KeyboardDiagnosticReport& report) {
  json::OrderedValue out = json::OrderedValue::object();
  out["secure_input_enabled"] = report.secure_input_enabled;
  put_culprit(out, report.culprit_pid, report.culprit_name);
  out["key_down"] = report.key_down;
  out["key_up"] = report.key_up;
  out["flags_changed"] = report.flags_changed;
  out["mouse"] = report.mouse;
  out["duration_ms"] = report.duration_ms;
  return json::dump(out);
}

}  // namespace secure_input
