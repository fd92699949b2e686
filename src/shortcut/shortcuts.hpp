#pragma once
// The shortcut subsystem of one run: the user's bindings kept in step with the backend the
// settings select (the own engine or the framework's global shortcuts), binding changes
// with their rollback, the cancel key around a recording, key recording for the settings
// page, the backend switch and the handler every binding event ends in.
//
// Commands run on command threads; the handler on the backends' event threads. Nothing
// reachable from the handler waits for the own engine's manager thread.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "settings/binding.hpp"
#include "settings/enums.hpp"
#include "shortcut/deps.hpp"
#include "shortcut/framework_impl.hpp"
#include "shortcut/olvo_keys_backend.hpp"
#include "shortcut/policy.hpp"
#include "utils/threads.hpp"

namespace shortcut {

inline constexpr std::string_view FRAMEWORK_DISPLAY_NAME = "GTK";
inline constexpr std::string_view OLVO_KEYS_DISPLAY_NAME = "OlvoKeys";

// The secondary bindings, in the order they are always walked.
inline constexpr std::string_view SECONDARY_BINDINGS[] = {"paste_last", "command", "open_notes", "transcribe_2",
                                                          "transcribe_3"};

struct ImplementationChangeResult {
  bool success = true;
  std::vector<std::string> reset_bindings;
};
std::string implementation_change_json(const ImplementationChangeResult& result);

class Shortcuts {
 public:
  explicit Shortcuts(Deps deps);
  // Ends a key recording and the own engine's manager thread.
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  // Binding changes (command threads).
  using Change = std::expected<settings::BindingResponse, std::string>;
  [[nodiscard]] Change change_binding(const std::string& id, const std::string& text);
  [[nodiscard]] Change reset_binding(const std::string& id);
  void sync_secondary_bindings();
  [[nodiscard]] Outcome register_shortcut(const settings::ShortcutBinding& binding);
  [[nodiscard]] Outcome unregister_shortcut(const settings::ShortcutBinding& binding);
  void restore_binding(const settings::ShortcutBinding& previous);
  void resume_all_shortcuts();
  void suspend_all_shortcuts();
  [[nodiscard]] Outcome validate_olvo_binding(std::string_view text, bool own_engine_active);

  // The cancel key of a running recording. Neither waits for a backend: both may run on
  // the own engine's manager thread.
  void register_cancel_shortcut();
  void unregister_cancel_shortcut();

  // Small setting commands; an unstorable record answers the store's code.
  [[nodiscard]] Outcome change_notes_hotkey_enabled_setting(bool enabled);
  [[nodiscard]] Outcome change_shortcut_activation_setting(settings::ShortcutActivation activation);
  [[nodiscard]] Outcome change_hold_threshold_ms_setting(std::uint64_t ms);
  policy::HotkeyCheck check_hotkey(std::string_view text);

  // Start-up registration and the backend switch.
  void initialize_shortcuts();
  // Answers the settings store's code when the choice was not stored.
  [[nodiscard]] std::expected<ImplementationChangeResult, std::string> change_keyboard_implementation(
      const std::string& implementation);
  std::string get_keyboard_implementation();
  void retry_hotkey();
  bool initialized() const { return initialized_.load(); }

  // Key recording for the settings page (own engine only).
  [[nodiscard]] Outcome start_recording(const std::string& binding_id);
  [[nodiscard]] Outcome stop_recording();

  // Every press and release of a registered binding, from either backend or the in-window
  // try, on the caller's thread.
  void handle_shortcut_event(const std::string& binding_id, const std::string& shortcut, bool pressed);

  // The own engine's state: null until it is first initialised, then for the whole run.
  std::shared_ptr<OlvoKeysState> olvo_keys_state();
  framework_impl::FrameworkBackend& framework() { return framework_; }
  // Own engine: creates the state, registers the bindings, keeps the first state.
  void olvo_keys_init();
  // A new manager thread, then every binding again; nothing without a state.
  void olvo_keys_restart();
  const Deps& deps() const { return deps_; }

 private:
  bool own_engine_selected();
  [[nodiscard]] Outcome olvo_register(const settings::ShortcutBinding& binding);
  [[nodiscard]] Outcome olvo_unregister(const settings::ShortcutBinding& binding);
  [[nodiscard]] std::optional<settings::ShortcutBinding> olvo_register_cancel();
  void olvo_unregister_cancel();
  // The cancel key's secure-input flag now, its backend task detached.
  void switch_cancel_key(bool on);
  // A cancel-key task: brings the backends in line with the latest start or end, so tasks
  // that run late or out of order still leave the key as the last call asked.
  void settle_cancel_key();
  [[nodiscard]] Change change_registered(const std::string& id, const std::string& text,
                                         settings::ShortcutBinding previous);
  // Stores one binding; answers the settings store's code when it was not kept.
  [[nodiscard]] Outcome store_binding(const std::string& id, const settings::ShortcutBinding& binding);

  // The framework's registrations outlive this object inside the facility: their closures
  // hold this and call in only while it lives.
  struct Alive {
    std::shared_mutex mutex;
    bool alive = true;
  };
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  Deps deps_;
  framework_impl::FrameworkBackend framework_;
  std::mutex olvo_mutex_;
  std::shared_ptr<OlvoKeysState> olvo_state_;
  // The cancel key a backend holds: the engine that took it and the binding it took, so
  // that exactly that is given back. Guarded by cancel_mutex_, held across the backend call.
  struct HeldCancelKey {
    bool own_engine = true;
    settings::ShortcutBinding binding;
  };
  // Key-recording loops, joined before the own engine's state goes.
  utils::ThreadSet recording_threads_;
  std::atomic<bool> cancel_wanted_{false};
  std::mutex cancel_mutex_;
  std::optional<HeldCancelKey> cancel_held_;
  std::atomic<bool> initialized_{false};
};

}  // namespace shortcut
