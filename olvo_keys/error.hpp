#pragma once
// The library's one error type. The message texts are fixed: callers log them and pass
// them on as error strings.
#include <cstdint>
#include <string>

namespace olvo_keys {

// Handed out by the hotkey manager; never reused within one manager.
struct HotkeyId {
  std::uint32_t value = 0;
  bool operator==(const HotkeyId&) const = default;
  auto operator<=>(const HotkeyId&) const = default;
};

// "HotkeyId(3)", as messages quote it.
std::string hotkey_id_debug(HotkeyId id);

class Error {
 public:
  enum class Kind : std::uint8_t {
    AccessibilityNotGranted,
    EventTapFailed,
    HotkeyNotFound,
    AlreadyRegistered,
    EventLoopNotRunning,
    Timeout,
    EmptyHotkey,
    InvalidHotkeyFormat,
    UnknownKey,
  };

  static Error accessibility_not_granted() { return Error(Kind::AccessibilityNotGranted); }
  static Error event_tap_failed(std::string text) { return Error(Kind::EventTapFailed, std::move(text)); }
  static Error hotkey_not_found(HotkeyId id) { return Error(Kind::HotkeyNotFound, {}, id); }
  static Error already_registered(std::string text) { return Error(Kind::AlreadyRegistered, std::move(text)); }
  static Error event_loop_not_running() { return Error(Kind::EventLoopNotRunning); }
  static Error timeout() { return Error(Kind::Timeout); }
  static Error empty_hotkey() { return Error(Kind::EmptyHotkey); }
  static Error invalid_format(std::string text) { return Error(Kind::InvalidHotkeyFormat, std::move(text)); }
  static Error unknown_key(std::string text) { return Error(Kind::UnknownKey, std::move(text)); }

  Kind kind() const { return kind_; }
  // The payload text of the kinds that carry one; empty otherwise.
  const std::string& text() const { return text_; }
  HotkeyId id() const { return id_; }
  std::string message() const;

  bool operator==(const Error&) const = default;

 private:
  explicit Error(Kind kind, std::string text = {}, HotkeyId id = {}) : kind_(kind), text_(std::move(text)), id_(id) {}
  Kind kind_;
  std::string text_;
  HotkeyId id_;
};

}  // namespace olvo_keys
