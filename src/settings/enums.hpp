#pragma once
// The closed choices of the settings record. Each enumeration has a fixed declared order
// and one wire name per variant; the order matters (error texts, the log level's number
// form, and callers that derive values from the position).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value.hpp"

#include "utils/error.hpp"

namespace settings {

enum class ShortcutActivation : std::uint8_t { Toggle, PushToTalk, HoldOrToggle };
enum class SoundTheme : std::uint8_t { Marimba, Pop, Custom };
enum class Theme : std::uint8_t { System, Light, Dark };
enum class OverlayPosition : std::uint8_t { Top, Bottom };
enum class OverlayStyle : std::uint8_t { None, Minimal, Live };
enum class OverlayMascot : std::uint8_t { Classic, Mic, Cat, Ghost, Bot, Custom };
enum class BuddyMood : std::uint8_t { Calm, Normal, Wild };
enum class LogLevel : std::uint8_t { Trace, Debug, Info, Warn, Error };
enum class RecordingRetentionPeriod : std::uint8_t { Never, PreserveLimit, Day1, Days3, Days7, Weeks2, Months3 };
// Framework: the shell's own global-shortcut backend (wire word "gtk", stored in users'
// files, so it never changes); OlvoKeys: the own hotkey engine.
enum class KeyboardImplementation : std::uint8_t { Framework, OlvoKeys };
enum class PasteMethod : std::uint8_t { CtrlV, Direct, None, ShiftInsert, CtrlShiftV, ExternalScript };
enum class TypingTool : std::uint8_t { Auto, Wtype, Kwtype, Dotool, Ydotool, Xdotool };
enum class ClipboardHandling : std::uint8_t { DontModify, CopyToClipboard };
enum class AutoSubmitKey : std::uint8_t { Enter, CtrlEnter, CmdEnter };
// Lives in the pet's record inside the settings.
enum class PetRoamMode : std::uint8_t { Calm, Office, Home, Wild };

template <typename E>
struct EnumInfo;

#define MIRN_SETTINGS_ENUM(Type, ...)                                             \
  template <>                                                                     \
  struct EnumInfo<Type> {                                                         \
    static constexpr std::string_view type_name = #Type;                          \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  };

MIRN_SETTINGS_ENUM(ShortcutActivation, "toggle", "push_to_talk", "hold_or_toggle")
MIRN_SETTINGS_ENUM(SoundTheme, "marimba", "pop", "custom")
MIRN_SETTINGS_ENUM(Theme, "system", "light", "dark")
MIRN_SETTINGS_ENUM(OverlayPosition, "top", "bottom")
MIRN_SETTINGS_ENUM(OverlayStyle, "none", "minimal", "live")
MIRN_SETTINGS_ENUM(OverlayMascot, "classic", "mic", "cat", "ghost", "bot", "custom")
MIRN_SETTINGS_ENUM(BuddyMood, "calm", "normal", "wild")
MIRN_SETTINGS_ENUM(LogLevel, "trace", "debug", "info", "warn", "error")
MIRN_SETTINGS_ENUM(RecordingRetentionPeriod, "never", "preserve_limit", "day1", "days3", "days7", "weeks2", "months3")
MIRN_SETTINGS_ENUM(KeyboardImplementation, "gtk", "olvo_keys")
MIRN_SETTINGS_ENUM(PasteMethod, "ctrl_v", "direct", "none", "shift_insert", "ctrl_shift_v", "external_script")
MIRN_SETTINGS_ENUM(TypingTool, "auto", "wtype", "kwtype", "dotool", "ydotool", "xdotool")
MIRN_SETTINGS_ENUM(ClipboardHandling, "dont_modify", "copy_to_clipboard")
MIRN_SETTINGS_ENUM(AutoSubmitKey, "enter", "ctrl_enter", "cmd_enter")
MIRN_SETTINGS_ENUM(PetRoamMode, "calm", "office", "home", "wild")

#undef MIRN_SETTINGS_ENUM

template <typename E>
constexpr std::string_view wire_name(E value) {
  return EnumInfo<E>::names[static_cast<std::size_t>(value)];
}

// The variant whose wire name equals the text byte for byte; for the change commands
// that compare a bare string themselves and fall back with their own warning.
template <typename E>
constexpr std::optional<E> from_wire_name(std::string_view text) {
  const auto& names = EnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Reads a variant from a stored value or a command argument: the wire name as a string
// or as the only key of an object holding null ("none" also reads as the bottom overlay
// position); the log level instead takes its names in any letter case or a number 1-5.
// The error detail is the JSON reader's reason text.
template <typename E>
[[nodiscard]] utils::Result<E> read_enum(const json::Value& value);

}  // namespace settings
