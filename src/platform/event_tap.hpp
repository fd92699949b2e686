#pragma once
// The session's event tap: sees every key, modifier and mouse-button press of the user,
// in the Mac layout's virtual key codes and flag bits, and may swallow them before the
// frontmost application gets them. Also the session's combined modifier state and its
// press counters. The simulated event hub and the X11 (XInput2) tap implement it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform_error.hpp"

namespace platform {

// Numbered as the system numbers its event types.
enum class TapEventType : std::uint8_t {
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  OtherMouseDown = 25,
  OtherMouseUp = 26,
  // Notices, not input: the system turned the tap off (too slow, or user input such as
  // secure entry); a callback that wants to keep running re-enables it.
  TapDisabledByTimeout = 0xFE,
  TapDisabledByUserInput = 0xFF,
};

// Device-independent modifier bits of an event's flags.
namespace tap_flags {
inline constexpr std::uint64_t ALPHA_SHIFT = 0x10000;  // caps lock is locked
inline constexpr std::uint64_t SHIFT = 0x20000;
inline constexpr std::uint64_t CONTROL = 0x40000;
inline constexpr std::uint64_t ALTERNATE = 0x80000;  // option
inline constexpr std::uint64_t COMMAND = 0x100000;
inline constexpr std::uint64_t SECONDARY_FN = 0x800000;
}  // namespace tap_flags

// Virtual key codes of the modifier keys (flags-changed events carry them).
namespace tap_keys {
inline constexpr std::uint16_t COMMAND_RIGHT = 0x36;
inline constexpr std::uint16_t COMMAND_LEFT = 0x37;
inline constexpr std::uint16_t SHIFT_LEFT = 0x38;
inline constexpr std::uint16_t CAPS_LOCK = 0x39;
inline constexpr std::uint16_t OPTION_LEFT = 0x3A;
inline constexpr std::uint16_t CONTROL_LEFT = 0x3B;
inline constexpr std::uint16_t SHIFT_RIGHT = 0x3C;
inline constexpr std::uint16_t OPTION_RIGHT = 0x3D;
inline constexpr std::uint16_t CONTROL_RIGHT = 0x3E;
inline constexpr std::uint16_t FUNCTION = 0x3F;
}  // namespace tap_keys

// The modifier keys proper (caps lock is a lock, not one of them).
bool is_modifier_key(std::uint16_t key_code);
// The flag a modifier key sets while held (SECONDARY_FN for fn); 0 for other keys.
std::uint64_t flag_of_modifier_key(std::uint16_t key_code);

struct TapEvent {
  TapEventType type = TapEventType::KeyDown;
  std::uint16_t key_code = 0;  // key and flags-changed events
  std::uint64_t flags = 0;     // tap_flags bits in effect after the event
  std::int64_t button = 0;     // mouse events: 0 left, 1 right, 2 middle, 3 and 4 side buttons
  bool operator==(const TapEvent&) const = default;
};

enum class TapVerdict : std::uint8_t { Pass, Swallow };

// Runs on the thread inside EventTapPort::run, in the system's event path: return quickly.
using TapCallback = std::function<TapVerdict(const TapEvent&)>;

// A key press to swallow where the platform cannot delete events after seeing them and must
// claim them in advance instead: the key (a modifier key for a modifier-only hotkey) while
// exactly the modifier kinds in `held` (tap_flags bits) are down.
struct SwallowChord {
  std::uint16_t key_code = 0;
  std::uint64_t held = 0;
  bool operator==(const SwallowChord&) const = default;
  auto operator<=>(const SwallowChord&) const = default;
};

// One installed tap, placed ahead of every earlier one.
class EventTapPort {
 public:
  virtual ~EventTapPort() = default;
  // Any thread. A disabled tap sees nothing and swallows nothing.
  virtual void enable(bool on) = 0;
  // False once the system has invalidated the tap; it never delivers again.
  virtual bool valid() const = 0;
  // Delivers events to the callback on the calling thread until stop() or invalidation.
  virtual void run() = 0;
  // Any thread; a stop that arrives before run() makes the next run() return at once.
  virtual void stop() = 0;
  // Returns once the chords are in force for the very next key event (on X, once the server
  // has answered the grabs), so that a key typed right after a registration never reaches
  // the focused window. Called on the thread that runs the tap, it only records them: run()
  // applies them before it delivers another event. Platforms that decide by the callback's
  // verdict ignore this.
  virtual void set_swallow_chords(std::vector<SwallowChord> chords) = 0;
};

// Any thread.
class EventTap {
 public:
  virtual ~EventTap() = default;
  // Fails ("refused") when the session does not allow a tap.
  [[nodiscard]] virtual PResult<std::unique_ptr<EventTapPort>> create_tap(TapCallback callback) = 0;
  // tap_flags bits of the keys held right now across the session.
  virtual std::uint64_t combined_flags() = 0;
  // Presses of that kind (KeyDown, LeftMouseDown, RightMouseDown, OtherMouseDown) the
  // session has seen, wrapping at 32 bits; unknown where the platform keeps no count.
  virtual std::optional<std::uint32_t> event_counter(TapEventType type) = 0;
  // Whether the session's keyboard ever reports fn (SECONDARY_FN, tap_keys::FUNCTION).
  virtual bool sees_fn() const { return true; }
};

}  // namespace platform
