#pragma once
// The shared state of secure keyboard entry: what the monitor last saw, the holder found
// when the current stretch began, and the shadow registrations that keep keyed shortcuts
// alive while it lasts. One object for the run, shared by the monitor thread, the
// commands and the reconcile tasks.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "settings/binding.hpp"
#include "utils/clock.hpp"

namespace secure_input {

// Seconds of an unbroken stretch after which secure entry counts as stuck.
inline constexpr int SUSTAIN_SECS = 3;

struct Culprit {
  std::string name;
  std::int32_t pid = 0;
  bool operator==(const Culprit&) const = default;
};

struct SecureInputFallback {
  // Copies of the user's bindings whose current_binding holds the shadow's text.
  std::vector<settings::ShortcutBinding> registrations;
  std::vector<std::string> covered;
  std::vector<std::string> degraded;
  std::vector<std::string> uncovered;
};

struct SecureInputState {
  // Each guarded by its own mutex; no path holds two of these at once.
  std::mutex since_mutex;
  std::optional<utils::Clock::Instant> enabled_since;
  std::mutex culprit_mutex;
  std::optional<Culprit> culprit;
  std::mutex fallback_mutex;
  SecureInputFallback fallback;
  // Held for the whole of one reconcile so that reconciles never overlap.
  std::mutex reconcile_lock;

  std::atomic<bool> enabled{false};
  std::atomic<bool> sustained{false};
  std::atomic<bool> recorder_blocked{false};
  std::atomic<bool> cancel_active{false};
  std::atomic<bool> monitor_started{false};
};

// The record the pages see.
struct SecureInputStatus {
  bool enabled = false;
  bool sustained = false;
  std::optional<std::int32_t> culprit_pid;
  std::optional<std::string> culprit_name;
  bool fallback_active = false;
  std::vector<std::string> covered_bindings;
  std::vector<std::string> degraded_bindings;
  std::vector<std::string> uncovered_bindings;
  bool recorder_blocked = false;
  bool operator==(const SecureInputStatus&) const = default;
};

// Compact JSON with the keys in the record's order.
std::string status_json(const SecureInputStatus& status);

// The holder's "culprit_pid" and "culprit_name" members (null when unknown), as the
// status and the diagnostic report both carry them.
void put_culprit(json::OrderedValue& out, const std::optional<std::int32_t>& pid,
                 const std::optional<std::string>& name);

}  // namespace secure_input
