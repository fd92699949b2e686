#pragma once
// The secure-input state as the shortcut subsystem reads and changes it; the secure-input
// module supplies it (secure_input::shortcut_port).

namespace shortcut {

class SecureInput {
 public:
  virtual ~SecureInput() = default;
  // Secure event input is on right now; key recording is refused then.
  virtual bool enabled() = 0;
  // The cancel key belongs to a running recording (set at its start, cleared at its end).
  virtual void set_cancel_active(bool active) = 0;
  // Secure input has been on long enough for the fallback bindings to stand in.
  virtual bool sustained() = 0;
  // Sets the key recorder's refusal flag; answers its previous value.
  virtual bool block_recorder() = 0;
  // Re-derives the fallback bindings: on the calling thread, or as a detached task.
  virtual void reconcile_fallback() = 0;
  virtual void spawn_reconcile() = 0;
  // Refreshes the tray and tells the pages ("secure-input-changed").
  virtual void emit_changed() = 0;
};

}  // namespace shortcut
