#include "platform/linux/xi2_press_counter.hpp"

#include <X11/extensions/XInput2.h>

#include <bitset>

#include "logging/log.hpp"
#include "platform/linux/x_keymap.hpp"
#include "platform/linux/xi2_raw_watch.hpp"

namespace platform::linux_impl {

struct Xi2PressCounter::Watch {
  std::atomic<std::uint32_t> keys{0}, left{0}, right{0}, other{0};
  // The watch's thread only.
  std::bitset<X_KEYCODE_LIMIT> modifier_x;
  std::unique_ptr<Xi2RawWatch> raw;

  void note(int type, int detail) {
    if (type == XI_RawKeyPress) {
      // A modifier's press only changes the held flags: the dictation key's own press (it
      // reaches this connection in no set order with the tap's) and a Shift held while
      // speaking are no key-downs.
      if (detail < 0 || detail >= X_KEYCODE_LIMIT || !modifier_x.test(static_cast<std::size_t>(detail))) {
        keys.fetch_add(1);
      }
      return;
    }
    switch (detail) {
      case 1:
        left.fetch_add(1);
        break;
      case 3:
        right.fetch_add(1);
        break;
      case 4:
      case 5:
      case 6:
      case 7:
        break;  // the wheel
      default:
        other.fetch_add(1);
        break;
    }
  }
};

Xi2PressCounter::Xi2PressCounter() = default;
Xi2PressCounter::~Xi2PressCounter() = default;

std::optional<std::uint32_t> Xi2PressCounter::count(TapEventType type) {
  std::lock_guard lock(mutex_);
  if (!tried_) {
    tried_ = true;
    auto watch = std::make_unique<Watch>();
    watch->raw = Xi2RawWatch::open(
        {XI_RawKeyPress, XI_RawButtonPress}, [w = watch.get()](int type, int detail) { w->note(type, detail); },
        [w = watch.get()](Display* display) { w->modifier_x = XKeymap::read(display).modifier_x; });
    if (watch->raw) {
      watch_ = std::move(watch);
    } else {
      LOG_WARN("no XInput 2.2 on this display: input press counts are unknown");
    }
  }
  if (!watch_) return std::nullopt;
  switch (type) {
    case TapEventType::KeyDown:
      return watch_->keys.load();
    case TapEventType::LeftMouseDown:
      return watch_->left.load();
    case TapEventType::RightMouseDown:
      return watch_->right.load();
    case TapEventType::OtherMouseDown:
      return watch_->other.load();
    default:
      return std::nullopt;
  }
}

}  // namespace platform::linux_impl
