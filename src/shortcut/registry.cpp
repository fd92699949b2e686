// Binding changes and the registration calls that go to the selected backend.
#include <utility>

#include "bridge/answer_codes.hpp"
#include "logging/log.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "platform/event_tap.hpp"
#include "settings/store.hpp"
#include "shortcut/secure_input.hpp"
#include "shortcut/shortcuts.hpp"
#include "utils/unicode.hpp"

namespace shortcut {

namespace {

using settings::BindingResponse;
using settings::ShortcutBinding;
namespace codes = bridge::codes::hotkey_error;

BindingResponse stored(ShortcutBinding binding) {
  return BindingResponse{true, std::move(binding), std::nullopt};
}

// Without a stored cancel binding escape stands in, so the policy still has a key to compare with.
std::string cancel_text(const settings::AppSettings& s) {
  auto it = s.bindings.find("cancel");
  return it != s.bindings.end() ? it->second.current_binding : std::string("escape");
}

}  // namespace

// The framework handler shares ownership of alive_, so an event arriving after the end finds the
// flag false and leaves this object alone. It is copied while framework_ is being initialized, so
// alive_ must be declared before framework_.
Shortcuts::Shortcuts(Deps deps)
    : deps_(std::move(deps)),
      framework_(deps_.global_shortcuts, deps_.store,
                 [this, alive = alive_](const std::string& id, const std::string& shortcut, bool pressed) {
                   std::shared_lock lock(alive->mutex);
                   if (alive->alive) handle_shortcut_event(id, shortcut, pressed);
                 }) {}

// The order matters: first no new callback may enter, then the recording thread ends, and last the
// manager thread is joined while the members its sink uses still exist.
Shortcuts::~Shortcuts() {
  {
    // The exclusive lock waits for handlers and cancel-key settles that hold the shared one.
    std::unique_lock lock(alive_->mutex);
    alive_->alive = false;
  }
  std::shared_ptr<OlvoKeysState> state;
  {
    std::lock_guard lock(olvo_mutex_);
    state = std::move(olvo_state_);
  }
  // The recording thread may be asleep; without this ring join_all could wait for a key press that
  // never comes.
  if (state) state->end_recording_thread();
  recording_threads_.join_all();
  state.reset();
}

// Hands out shared ownership, so a request under way keeps the state alive even if the member is
// emptied meanwhile. Null until olvo_keys_init has stored it.
std::shared_ptr<OlvoKeysState> Shortcuts::olvo_keys_state() {
  std::lock_guard lock(olvo_mutex_);
  return olvo_state_;
}

bool Shortcuts::own_engine_selected() {
  return deps_.store.get_settings().keyboard_implementation == settings::KeyboardImplementation::OlvoKeys;
}

Outcome Shortcuts::olvo_register(const ShortcutBinding& binding) {
  // An inactive binding counts as success with nothing registered, so callers can pass bindings
  // without testing them first.
  if (settings::binding_is_inactive(deps_.store.get_settings(), binding)) return {};
  auto state = olvo_keys_state();
  if (!state) return std::unexpected("OlvoKeysState not initialized");
  return state->request_register(binding);
}

// Has no test for inactive bindings, as one may have been switched off in the settings while its
// key is still held.
Outcome Shortcuts::olvo_unregister(const ShortcutBinding& binding) {
  auto state = olvo_keys_state();
  if (!state) return std::unexpected("OlvoKeysState not initialized");
  return state->request_unregister(binding.id);
}

// The backend is chosen from the settings at the time of the call, so a key must be released
// before the selection changes, or the call goes to the other backend.
Outcome Shortcuts::register_shortcut(const ShortcutBinding& binding) {
  if (own_engine_selected()) return olvo_register(binding);
  return framework_.register_framework_shortcut(binding);
}

Outcome Shortcuts::unregister_shortcut(const ShortcutBinding& binding) {
  if (own_engine_selected()) return olvo_unregister(binding);
  return framework_.unregister_framework_shortcut(binding);
}

Outcome Shortcuts::store_binding(const std::string& id, const ShortcutBinding& binding) {
  return deps_.store.apply_change([&](settings::AppSettings& r) { r.bindings[id] = binding; });
}

// A failure is only logged, since the callers are already reporting the error that led here.
void Shortcuts::restore_binding(const ShortcutBinding& previous) {
  if (auto done = register_shortcut(previous); !done) {
    LOG_ERROR("Failed to restore previous binding '{}' ({}): {}", previous.id, previous.current_binding, done.error());
  }
}

Outcome Shortcuts::validate_olvo_binding(std::string_view text, bool own_engine_active) {
  // With the other backend selected its own validator decides, so a key the policy let through can
  // still be refused.
  if (!own_engine_active) return framework_impl::validate(text);
  if (utils::trim(text).empty()) return std::unexpected("Shortcut cannot be empty");
  if (auto parsed = olvo_keys::Hotkey::from_str(text); !parsed) {
    return std::unexpected(fmt::format("Invalid shortcut for OlvoKeys: {}", parsed.error().message()));
  }
  return {};
}

// Releases and takes each secondary key anew from the stored settings, so the same call serves
// switching one on, switching it off and recovering after a failed change. Call it after the
// settings are stored.
void Shortcuts::sync_secondary_bindings() {
  const settings::AppSettings s = deps_.store.get_settings();
  auto dictation = s.bindings.find("transcribe");
  for (std::string_view id : SECONDARY_BINDINGS) {
    auto it = s.bindings.find(std::string(id));
    if (it == s.bindings.end()) continue;
    const ShortcutBinding& binding = it->second;
    // Unregistering a secondary that repeats the dictation key would take that key away.
    if (dictation == s.bindings.end() || binding.current_binding != dictation->second.current_binding) {
      (void)unregister_shortcut(binding);
    }
    if (settings::binding_is_inactive(s, binding)) continue;
    if (auto done = register_shortcut(binding); !done) {
      LOG_DEBUG("resync_optional: {} not registered: {}", id, done.error());
    }
  }
}

void Shortcuts::resume_all_shortcuts() {
  const settings::AppSettings s = deps_.store.get_settings();
  for (const auto& [id, binding] : s.bindings) {
    // The cancel key is left out because settle_cancel_key alone decides when it is held.
    if (id == "cancel") continue;
    if (auto done = register_shortcut(binding); !done) {
      LOG_DEBUG("resume_all_shortcuts: could not register '{}': {}", id, done.error());
    }
  }
}

void Shortcuts::suspend_all_shortcuts() {
  for (const auto& [id, binding] : deps_.store.get_bindings()) {
    if (id == "cancel") continue;
    if (auto done = unregister_shortcut(binding); !done) {
      LOG_DEBUG("suspend_all_shortcuts: could not unregister '{}': {}", id, done.error());
    }
  }
}

void Shortcuts::register_cancel_shortcut() {
  switch_cancel_key(true);
}

void Shortcuts::unregister_cancel_shortcut() {
  switch_cancel_key(false);
}

// Records the wish and leaves the registration to another thread: it waits for the manager
// thread's answer, and a hotkey handler runs on that very thread.
void Shortcuts::switch_cancel_key(bool on) {
  deps_.secure_input.set_cancel_active(on);
  if (deps_.secure_input.sustained()) deps_.secure_input.spawn_reconcile();
  // Stored before the spawn, because a settle reads this flag rather than an argument. If on and
  // off follow each other before either settle runs, both read false, find nothing held and
  // return.
  cancel_wanted_.store(on);
  // The blocking pool outlives the app: a settle runs only while the shortcuts live, and
  // their end waits for one under way.
  deps_.spawn([this, alive = alive_] {
    std::shared_lock lock(alive->mutex);
    if (alive->alive) settle_cancel_key();
  });
}

// Brings the held key in line with the latest wish. The mutex lets one settle run at a time, and
// the wish is read under it, so settles in any order end in the same state.
void Shortcuts::settle_cancel_key() {
  std::lock_guard lock(cancel_mutex_);
  const bool wanted = cancel_wanted_.load();
  if (wanted == cancel_held_.has_value()) return;
  if (!wanted) {
    // Released through the backend that took it, which may no longer be the selected one.
    if (cancel_held_->own_engine) {
      olvo_unregister_cancel();
    } else {
      framework_.unregister_cancel(cancel_held_->binding);
    }
    cancel_held_.reset();
    return;
  }
  const bool own = own_engine_selected();
  auto taken = own ? olvo_register_cancel() : framework_.register_cancel();
  // A failed attempt leaves nothing held, so the next settle that still wants the key tries again.
  if (taken) cancel_held_ = HeldCancelKey{own, std::move(*taken)};
}

// Clears, stores or re-registers a binding. Failures come back in two forms: most as an error, but
// an unknown id or a failed registration as a response marked unsuccessful with a message, so
// callers must look at both.
Shortcuts::Change Shortcuts::change_binding(const std::string& id, const std::string& text) {
  if (utils::trim(text).empty()) {
    if (id != "transcribe_2" && id != "transcribe_3") return std::unexpected("Binding cannot be empty");
    settings::AppSettings s = deps_.store.get_settings();
    auto it = s.bindings.find(id);
    if (it == s.bindings.end()) return std::unexpected(fmt::format("Binding with id '{}' not found", id));
    ShortcutBinding cleared = it->second;
    cleared.current_binding.clear();
    // Stored first: a key that could not be stored stays registered as it is stored.
    if (auto kept = store_binding(id, cleared); !kept) return std::unexpected(kept.error());
    // The iterator points into the local copy of the settings, which still has the old text after
    // the store.
    if (!it->second.current_binding.empty()) (void)unregister_shortcut(it->second);
    deps_.secure_input.reconcile_fallback();
    return stored(std::move(cleared));
  }

  const settings::AppSettings s = deps_.store.get_settings();
  ShortcutBinding previous;
  if (auto it = s.bindings.find(id); it != s.bindings.end()) {
    previous = it->second;
  } else {
    const settings::Bindings defaults = settings::default_bindings();
    auto fallback = defaults.find(id);
    if (fallback == defaults.end()) {
      std::string message = fmt::format("Binding with id '{}' not found in defaults", id);
      LOG_WARN("change_binding error: {}", logging::outside(message));
      return BindingResponse{false, std::nullopt, std::move(message)};
    }
    LOG_WARN("Binding '{}' not found in settings, creating from defaults", logging::outside(id));
    previous = fallback->second;
  }

  // The cancel key is registered only while a recording runs, so its text is stored as
  // sent and judged by nobody.
  if (id == "cancel" && s.bindings.contains("cancel")) {
    ShortcutBinding changed = previous;
    changed.current_binding = text;
    if (auto kept = store_binding(id, changed); !kept) return std::unexpected(kept.error());
    deps_.secure_input.reconcile_fallback();
    return stored(std::move(changed));
  }

  // Only "reject" stops the change; a key with a warning is accepted. From here on the normalized
  // text is used, not the one sent.
  const policy::HotkeyCheck verdict = policy::check(text, cancel_text(s), deps_.keys.tap.sees_fn());
  if (verdict.verdict == "reject") {
    return std::unexpected(std::string(codes::PREFIX) + verdict.code.value_or(std::string(codes::INVALID)));
  }
  const std::string& new_text = verdict.normalized;

  // The dictation key may take a secondary binding's key; that binding then goes inactive.
  if (id != "transcribe" && id != "cancel") {
    for (const auto& [other_id, other] : s.bindings) {
      if (other_id != id && other_id != "cancel" && other.current_binding == new_text) {
        return std::unexpected(std::string(codes::PREFIX).append(codes::IN_USE));
      }
    }
  }

  // In this trust state the new key is stored without touching any registration.
  if (deps_.ax_trust_state() == 2) {
    ShortcutBinding changed = previous;
    changed.current_binding = new_text;
    if (auto kept = store_binding(id, changed); !kept) return std::unexpected(kept.error());
    deps_.secure_input.reconcile_fallback();
    deps_.tray_sync();
    return stored(std::move(changed));
  }
  return change_registered(id, new_text, std::move(previous));
}

// Releases the old key, validates, takes the new one and stores last. Each failure on the way puts
// the previous key back, so registrations and settings agree as far as the backend allows.
Shortcuts::Change Shortcuts::change_registered(const std::string& id, const std::string& new_text,
                                               ShortcutBinding previous) {
  if (auto done = unregister_shortcut(previous); !done) {
    LOG_ERROR("change_binding error: {}", fmt::format("Failed to unregister shortcut: {}", done.error()));
  }
  if (auto valid = validate_olvo_binding(new_text, own_engine_selected()); !valid) {
    LOG_WARN("change_binding validation error: {}", valid.error());
    restore_binding(previous);
    return std::unexpected(valid.error());
  }
  if (id == "transcribe") {
    const settings::AppSettings s = deps_.store.get_settings();
    for (std::string_view secondary : SECONDARY_BINDINGS) {
      auto it = s.bindings.find(std::string(secondary));
      // The key must be free before the dictation binding takes it. If transcribe moves to the key
      // of transcribe_2, that one is released here and stays out once the new settings are synced.
      if (it != s.bindings.end() && it->second.current_binding == new_text) (void)unregister_shortcut(it->second);
    }
  }
  ShortcutBinding changed = previous;
  changed.current_binding = new_text;
  if (auto done = register_shortcut(changed); !done) {
    std::string message = fmt::format("Failed to register shortcut: {}", done.error());
    LOG_ERROR("change_binding error: {}", message);
    restore_binding(previous);
    // Nothing has been stored yet, so this gives back a secondary key released above.
    sync_secondary_bindings();
    return BindingResponse{false, std::nullopt, std::move(message)};
  }
  if (auto kept = store_binding(id, changed); !kept) {
    // The keys go back to what the settings still hold.
    (void)unregister_shortcut(changed);
    restore_binding(previous);
    sync_secondary_bindings();
    return std::unexpected(kept.error());
  }
  // Runs after the store because the sync reads the dictation key from the settings.
  if (id == "transcribe") sync_secondary_bindings();
  deps_.secure_input.reconcile_fallback();
  deps_.tray_sync();
  return stored(std::move(changed));
}

// The default passes through the same checks as a typed key, so a reset can be refused, for
// instance when another binding uses that key.
Shortcuts::Change Shortcuts::reset_binding(const std::string& id) {
  const settings::Bindings bindings = deps_.store.get_bindings();
  auto it = bindings.find(id);
  if (it == bindings.end()) return std::unexpected(fmt::format("Binding with id '{}' not found", id));
  return change_binding(id, it->second.default_binding);
}

Outcome Shortcuts::change_notes_hotkey_enabled_setting(bool enabled) {
  // Stored first, as the sync decides from the settings which bindings are active; if the store
  // fails, the registrations stay as they are.
  if (auto done = deps_.store.apply_change([&](settings::AppSettings& s) { s.notes_hotkey_enabled = enabled; });
      !done) {
    return done;
  }
  sync_secondary_bindings();
  return {};
}

Outcome Shortcuts::change_shortcut_activation_setting(settings::ShortcutActivation activation) {
  return deps_.store.apply_change([&](settings::AppSettings& s) { s.shortcut_activation = activation; });
}

Outcome Shortcuts::change_hold_threshold_ms_setting(std::uint64_t ms) {
  return deps_.store.apply_change([&](settings::AppSettings& s) { s.hold_threshold_ms = ms; });
}

// Judges without changing anything. It does not look for a clash with other bindings, so
// change_binding can still refuse a key that passes here.
policy::HotkeyCheck Shortcuts::check_hotkey(std::string_view text) {
  return policy::check(text, cancel_text(deps_.store.get_settings()), deps_.keys.tap.sees_fn());
}

}  // namespace shortcut
