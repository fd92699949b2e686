// The switch between the two backends and the engine commands.
#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "settings/commands.hpp"
#include "settings/store.hpp"
#include "shortcut/secure_input.hpp"
#include "shortcut/shortcuts.hpp"

namespace shortcut {

namespace {

using settings::KeyboardImplementation;

// Used in this file for log lines; the stored and reported form is settings::wire_name.
std::string_view display_name(KeyboardImplementation implementation) {
  return implementation == KeyboardImplementation::OlvoKeys ? OLVO_KEYS_DISPLAY_NAME : FRAMEWORK_DISPLAY_NAME;
}

}  // namespace

// The ordered_json keeps the keys in the order written, and the replace handler turns invalid
// UTF-8 in a binding id into a substitute character where dump would throw by default. A
// successful switch that reset one binding reads {"success":true,"reset_bindings":["transcribe"]}.
std::string implementation_change_json(const ImplementationChangeResult& result) {
  nlohmann::ordered_json out = {{"success", result.success}, {"reset_bindings", result.reset_bindings}};
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Shortcuts::get_keyboard_implementation() {
  return std::string(settings::wire_name(deps_.store.get_settings().keyboard_implementation));
}

void Shortcuts::retry_hotkey() {
  olvo_keys_restart();
}

std::expected<ImplementationChangeResult, std::string> Shortcuts::change_keyboard_implementation(
    const std::string& implementation) {
  // Read before the store changes: the loop below must unregister from the backend that holds the
  // keys, and after apply_change the settings name the new one.
  const KeyboardImplementation old = deps_.store.get_settings().keyboard_implementation;
  auto chosen = settings::from_wire_name<KeyboardImplementation>(implementation);
  if (!chosen) {
    LOG_WARN("Invalid keyboard implementation '{}', defaulting to {}", logging::outside(implementation),
             settings::wire_name(KeyboardImplementation::Framework));
  }
  // An unknown name is no error but selects Framework, so with Framework already active the call
  // ends on the next line with nothing stored or registered.
  const KeyboardImplementation target = chosen.value_or(KeyboardImplementation::Framework);
  if (target == old) return ImplementationChangeResult{};
  // Stored first: a choice that could not be stored leaves the keys with the old backend.
  if (auto stored = deps_.store.apply_change([&](settings::AppSettings& s) { s.keyboard_implementation = target; });
      !stored) {
    return std::unexpected(stored.error());
  }
  LOG_INFO("Switching keyboard implementation from {} to {}", display_name(old), display_name(target));

  // The cancel key is skipped because it is registered around a recording, not for the whole run.
  // A failed unregister is only logged: the new choice is already stored, so the rest of the
  // switch has to go on.
  for (const auto& [id, binding] : deps_.store.get_bindings()) {
    if (id == "cancel") continue;
    Outcome done = old == KeyboardImplementation::OlvoKeys ? olvo_unregister(binding)
                                                           : framework_.unregister_framework_shortcut(binding);
    if (!done) LOG_WARN("Failed to unregister shortcut '{}' during switch: {}", id, done.error());
  }

  if (target == KeyboardImplementation::Framework) {
    deps_.secure_input.reconcile_fallback();
  } else if (!olvo_keys_state()) {
    // A fresh engine registers the bindings itself.
    olvo_keys_init();
    deps_.secure_input.reconcile_fallback();
    // Returns ahead of the loop below, which would register the same bindings a second time.
    return ImplementationChangeResult{};
  }

  ImplementationChangeResult result;
  const settings::Bindings defaults = settings::default_bindings();
  // A working copy taken after the new choice was stored. Resets are made here first and carried
  // to the store together after the loop.
  settings::AppSettings current = deps_.store.get_settings();
  const bool own = target == KeyboardImplementation::OlvoKeys;
  // Walks the defaults, not the stored bindings, so an id absent from the settings is still
  // registered, with its default keys.
  for (const auto& [id, fallback] : defaults) {
    if (id == "cancel") continue;
    auto stored = current.bindings.find(id);
    settings::ShortcutBinding binding = stored != current.bindings.end() ? stored->second : fallback;
    // Tested before validation, so an inactive binding keeps its text even when the new backend
    // could not serve it.
    if (settings::binding_is_inactive(current, binding)) continue;
    if (auto valid = validate_olvo_binding(binding.current_binding, own); !valid) {
      LOG_INFO("Shortcut '{}' ({}) is invalid for {}: {}. Resetting to default.", id, binding.current_binding,
               display_name(target), valid.error());
      // Only the keys are replaced; the other fields of a stored binding stay as they were. The
      // registration below then uses the default keys.
      binding.current_binding = fallback.current_binding;
      current.bindings[id] = binding;
      result.reset_bindings.push_back(id);
    }
    Outcome done = own ? olvo_register(binding) : framework_.register_framework_shortcut(binding);
    // A failed registration is not a reset: the id stays out of the result and the remaining
    // bindings still get their turn.
    if (!done) LOG_ERROR("Failed to register shortcut '{}' for {}: {}", id, display_name(target), done.error());
  }
  // Starts out as success, so a switch without resets passes the check further down.
  std::expected<void, std::string> kept;
  if (!result.reset_bindings.empty()) {
    const auto& reset = result.reset_bindings;
    // Copies just the reset ids, because writing the whole working copy back would undo other
    // settings saved since it was taken.
    kept = deps_.store.apply_change([&](settings::AppSettings& s) {
      for (const auto& id : reset) s.bindings[id] = current.bindings[id];
    });
  }
  deps_.secure_input.reconcile_fallback();
  // The backend is switched and stored; only the defaults that replaced keys it cannot
  // serve were not kept, and the next start resets those again.
  if (!kept) return std::unexpected(kept.error());
  nlohmann::ordered_json payload = {{"setting", "keyboard_implementation"},
                                    {"value", implementation},
                                    {"reset_bindings", result.reset_bindings}};
  (void)deps_.emitter.emit("settings-changed",
                           payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  LOG_INFO("Keyboard implementation switched to {}", display_name(target));
  return result;
}

}  // namespace shortcut
