#pragma once
// What the dictation actions need of the shortcut subsystem.
#include <optional>
#include <string>

namespace actions {

class Shortcuts {
 public:
  virtual ~Shortcuts() = default;
  // Registers the cancel key for the running recording; does not wait for the backend.
  virtual void register_cancel_shortcut() = 0;
  virtual void unregister_cancel_shortcut() = 0;
  // Parses a shortcut text: whether it has a key besides its modifiers; none when the
  // text is not a hotkey ("pet-widget").
  virtual std::optional<bool> hotkey_has_key(const std::string& shortcut) = 0;
  // Any of shift, control, option or command is held now.
  virtual bool modifiers_held() = 0;
  // The bindings are registered with a backend (the shortcut state exists).
  virtual bool bindings_initialised() = 0;
  // The shortcut handler's entry for a press or release of a binding.
  virtual void handle_shortcut_event(const std::string& binding_id, const std::string& shortcut, bool pressed) = 0;
};

}  // namespace actions
