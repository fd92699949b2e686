#pragma once
// The framework backend: bindings registered with the platform's global-shortcut facility.
// The facility takes a main key under whole modifier kinds, so this backend refuses the fn
// key, modifier-only keys and sided modifiers before they reach it.
//
// Its shortcut language: words joined by "+", case and surrounding blanks ignored; the
// modifier words ctrl/control, option/alt, shift, command/cmd/super/meta/win/windows and
// exactly one key by its hotkey name ("k", "space", "f5"). Its text form of a hotkey is
// the canonical shortcut text with unsided modifiers ("ctrl+option+k").
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/global_shortcuts.hpp"

namespace settings {
struct ShortcutBinding;
class SettingsStore;
}  // namespace settings

namespace shortcut::framework_impl {

using Outcome = std::expected<void, std::string>;

// Parts of a shortcut text split at every "+", trimmed and lower-cased; a trailing empty
// part counts.
std::vector<std::string> split_parts(std::string_view text);

// The facility's parser and text form.
[[nodiscard]] std::expected<platform::GlobalHotkey, std::string> parse(std::string_view text);
std::string text_form(const platform::GlobalHotkey& hotkey);

// Whether the facility can take the text at all (blank, fn, no main key, unparseable).
[[nodiscard]] Outcome validate(std::string_view text);

// (binding id, the facility's text of the hotkey, pressed); on the facility's event thread.
using EventSink = std::function<void(const std::string&, const std::string&, bool)>;

class FrameworkBackend {
 public:
  FrameworkBackend(platform::GlobalShortcuts& facility, settings::SettingsStore& store, EventSink sink)
      : facility_(facility), store_(store), sink_(std::move(sink)) {}

  // Whether a press may reach the handler now; none lets every press through.
  using PressGate = std::function<bool()>;

  // An inactive binding registers as success without reaching the facility. With a gate,
  // a press reaches the handler only while the gate answers true, and a release only when
  // its press did.
  [[nodiscard]] Outcome register_framework_shortcut(const settings::ShortcutBinding& binding,
                                                    PressGate gate = nullptr);
  [[nodiscard]] Outcome unregister_framework_shortcut(const settings::ShortcutBinding& binding);
  // Every default binding id but cancel, with the user's text where one is stored.
  void init();
  // The cancel key around a recording; both run as detached tasks. register_cancel
  // answers the binding it registered (none without a cancel binding or on a failure);
  // unregister_cancel takes exactly that back, whatever the settings say by then.
  std::optional<settings::ShortcutBinding> register_cancel();
  void unregister_cancel(const settings::ShortcutBinding& registered);

 private:
  platform::GlobalShortcuts& facility_;
  settings::SettingsStore& store_;
  EventSink sink_;
};

}  // namespace shortcut::framework_impl
