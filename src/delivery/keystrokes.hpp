#pragma once
// Everything delivery types goes through one keyboard-event synthesiser: the paste
// chords, the auto-submit key and direct typing. Callers hold the synthesiser's use lock.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "settings/enums.hpp"
#include "utils/clock.hpp"

namespace platform {
class KeyEvents;
class KeyboardLayout;
}  // namespace platform
namespace delivery {
struct Core;
}

namespace delivery::input {

inline constexpr std::uint16_t KEY_COMMAND = 55;
inline constexpr std::uint16_t KEY_SHIFT = 56;
inline constexpr std::uint16_t KEY_CONTROL = 59;
inline constexpr std::uint16_t KEY_RETURN = 36;
inline constexpr std::uint16_t KEY_INSERT = 0x72;
inline constexpr std::uint16_t ANSI_V = 9;

// The key that types "v" with Command held in the current layout; ANSI V when the layout
// cannot tell.
std::uint16_t paste_keycode(const platform::KeyboardLayout& layout);

// Creates and registers the synthesiser unless one is; answers the creation error text.
[[nodiscard]] std::expected<void, std::string> create_simulator(delivery::Core& core);

// The initialize_enigo command: null, or "Failed to initialize input system: {}".
[[nodiscard]] std::expected<void, std::string> initialize_input_simulator(delivery::Core& core);

// Direct typing: fast entry, or one Unicode click per character when that is unavailable.
[[nodiscard]] std::expected<void, std::string> enter_text(platform::KeyEvents& keys, const std::string& text);

// The log name of a paste method ("CtrlV", "ShiftInsert", …).
std::string_view method_log_name(settings::PasteMethod method);

}  // namespace delivery::input

namespace delivery::clipboard {

// Sends the method's paste chord; a failed step still releases the modifiers already
// pressed, in reverse order, and the first error is answered.
[[nodiscard]] std::expected<void, std::string> send_paste_chord(platform::KeyEvents& keys,
                                                                const platform::KeyboardLayout& layout,
                                                                utils::Clock& clock, settings::PasteMethod method);

[[nodiscard]] std::expected<void, std::string> auto_submit(platform::KeyEvents& keys, settings::AutoSubmitKey key);

}  // namespace delivery::clipboard
