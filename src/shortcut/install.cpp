/*
 * Connects the page's commands to the Shortcuts object and wraps that same object in the interface
 * the dictation actions use. A command handler reads its arguments by name, rejects the call on
 * the first one it cannot read, passes the values on and answers with JSON, null or an error text.
 * The handlers and the wrapper hold references to the Shortcuts object, so it must outlive both
 * the dispatcher's use of them and the dictation context.
 */
#include "shortcut/install.hpp"

#include <nlohmann/json.hpp>

#include "bridge/command_id.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/handlers.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "platform/event_tap.hpp"
#include "settings/binding.hpp"
#include "settings/enums.hpp"
#include "shortcut/fn_usage.hpp"
#include "shortcut/shortcuts.hpp"

namespace shortcut {

namespace {

using bridge::Call;
using bridge::CommandId;

// Neither fn nor caps lock is in this mask, so holding just those does not count as a held
// modifier.
constexpr std::uint64_t HELD_MODIFIER_FLAGS = platform::tap_flags::SHIFT | platform::tap_flags::CONTROL |
                                              platform::tap_flags::ALTERNATE | platform::tap_flags::COMMAND;

class DictationShortcuts final : public actions::Shortcuts {
 public:
  explicit DictationShortcuts(shortcut::Shortcuts& shortcuts) : shortcuts_(shortcuts) {}
  void register_cancel_shortcut() override { shortcuts_.register_cancel_shortcut(); }
  void unregister_cancel_shortcut() override { shortcuts_.unregister_cancel_shortcut(); }
  // Has three answers: true for a hotkey with a main key, such as "ctrl+k", false for one made of
  // modifiers alone, and nullopt for text that cannot be read as a hotkey. Callers must keep the
  // last two apart.
  std::optional<bool> hotkey_has_key(const std::string& shortcut) override {
    auto hotkey = olvo_keys::Hotkey::from_str(shortcut);
    if (!hotkey) return std::nullopt;
    return hotkey->key.has_value();
  }
  bool modifiers_held() override {
    // Asks the event tap for the flags at the time of the call instead of tracking key events; one
    // held modifier out of the four kinds is enough.
    return (shortcuts_.deps().keys.tap.combined_flags() & HELD_MODIFIER_FLAGS) != 0;
  }
  bool bindings_initialised() override { return shortcuts_.initialized(); }
  void handle_shortcut_event(const std::string& binding_id, const std::string& shortcut, bool pressed) override {
    shortcuts_.handle_shortcut_event(binding_id, shortcut, pressed);
  }

 private:
  shortcut::Shortcuts& shortcuts_;
};

// Runs after the change was attempted, so a reject here says that the answer could not be written
// and undoes nothing.
void answer_change(const Call& call, const Shortcuts::Change& change) {
  auto text = settings::write_binding_response(change);
  if (!text) return call.reject_text(text.error());
  call.resolve_json(*text);
}

// Adapts a method without arguments or result to a command. The page gets null once the method has
// returned, which tells it that the call ended, not how it went.
bridge::Handler no_args(Shortcuts& s, void (Shortcuts::*fn)()) {
  return [&s, fn](Call call) {
    (s.*fn)();
    call.resolve_null();
  };
}

void install_binding_handlers(bridge::Dispatcher& d, Shortcuts& s) {
  d.set(CommandId::change_binding, [&s](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    // Both arguments are read before anything is changed, so an unreadable second one leaves the
    // binding as it was.
    auto binding = call.arg("binding", json::read_string);
    if (!binding) return call.reject(binding.error());
    answer_change(call, s.change_binding(*id, *binding));
  });
  d.set(CommandId::reset_binding, [&s](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    answer_change(call, s.reset_binding(*id));
  });
  d.set(CommandId::suspend_all_bindings, no_args(s, &Shortcuts::suspend_all_shortcuts));
  d.set(CommandId::resume_all_bindings, no_args(s, &Shortcuts::resume_all_shortcuts));
  d.set(CommandId::change_notes_hotkey_enabled_setting,
        bridge::with_arg("enabled", json::read_bool,
                         [&s](bool on) { return s.change_notes_hotkey_enabled_setting(on); }));
  d.set(CommandId::change_shortcut_activation_setting,
        bridge::with_arg("activation", settings::read_enum<settings::ShortcutActivation>,
                         [&s](settings::ShortcutActivation a) { return s.change_shortcut_activation_setting(a); }));
  d.set(CommandId::change_hold_threshold_ms_setting,
        bridge::with_arg("ms", json::read_u64, [&s](std::uint64_t ms) { return s.change_hold_threshold_ms_setting(ms); }));
  d.set(CommandId::check_hotkey, [&s](Call call) {
    auto binding = call.arg("binding", json::read_string);
    if (!binding) return call.reject(binding.error());
    call.resolve_json(policy::check_json(s.check_hotkey(*binding)));
  });
}

void install_engine_handlers(bridge::Dispatcher& d, Shortcuts& s) {
  d.set(CommandId::initialize_shortcuts, no_args(s, &Shortcuts::initialize_shortcuts));
  d.set(CommandId::retry_hotkey, no_args(s, &Shortcuts::retry_hotkey));
  d.set(CommandId::change_keyboard_implementation_setting, [&s](Call call) {
    auto implementation = call.arg("implementation", json::read_string);
    if (!implementation) return call.reject(implementation.error());
    auto changed = s.change_keyboard_implementation(*implementation);
    // A reject does not prove that the old backend is still in use: the switch also returns an
    // error when it went through but the reset default keys could not be stored. The next command
    // tells which backend is selected.
    if (!changed) return call.reject_text(changed.error());
    call.resolve_json(implementation_change_json(*changed));
  });
  d.set(CommandId::get_keyboard_implementation,
        [&s](Call call) { call.resolve_json(nlohmann::json(s.get_keyboard_implementation()).dump()); });
  d.set(CommandId::get_fn_usage_type, [&s](Call call) {
    auto usage = fn_usage_type(s.deps().preference_tool);
    // An unknown setting is answered with null, not as an error, whether the tool is absent,
    // failed or printed something unreadable.
    if (!usage) return call.resolve_null();
    // The 8-bit value is widened to an integer here, so 2 becomes the digit "2", which is already
    // valid JSON, and not a control character.
    call.resolve_json(std::to_string(*usage));
  });
  d.set(CommandId::start_olvo_keys_recording,
        bridge::with_arg("bindingId", json::read_string,
                         [&s](const std::string& id) { return s.start_recording(id); }));
  d.set(CommandId::stop_olvo_keys_recording, [&s](Call call) {
    if (auto done = s.stop_recording(); !done) return call.reject_text(done.error());
    call.resolve_null();
  });
}

}  // namespace

// The wrapper owns nothing but itself: destroying it leaves the Shortcuts object and its
// registered bindings in place.
std::unique_ptr<actions::Shortcuts> dictation_shortcuts(Shortcuts& shortcuts) {
  return std::make_unique<DictationShortcuts>(shortcuts);
}

void install_handlers(bridge::Dispatcher& dispatcher, Shortcuts& shortcuts) {
  install_binding_handlers(dispatcher, shortcuts);
  install_engine_handlers(dispatcher, shortcuts);
}

}  // namespace shortcut
