#pragma once
// The event tap on X11: XInput2 raw key and button events of the root window for
// observation (they arrive even while another client grabs the keyboard), and passive key
// grabs on the swallow chords, since raw events cannot be deleted after the fact. Each tap
// has its own X connection. Press counts come from a counter of their own.
#include <memory>
#include <mutex>

#include "platform/event_tap.hpp"
#include "platform/linux/xi2_press_counter.hpp"

namespace platform::linux_impl {

class Xi2EventTap final : public EventTap {
 public:
  Xi2EventTap();
  ~Xi2EventTap() override;
  Xi2EventTap(const Xi2EventTap&) = delete;
  Xi2EventTap& operator=(const Xi2EventTap&) = delete;

  // Fails ("refused") without an X display or without XInput 2.2.
  PResult<std::unique_ptr<EventTapPort>> create_tap(TapCallback callback) override;
  // From the keys the server reports down and the caps lock state; none without a display.
  std::uint64_t combined_flags() override;
  std::optional<std::uint32_t> event_counter(TapEventType type) override { return counter_.count(type); }
  // fn is handled inside the keyboard and never reaches X clients.
  bool sees_fn() const override { return false; }

  struct Query;

 private:
  std::mutex mutex_;
  std::unique_ptr<Query> query_;  // opened on first use
  Xi2PressCounter counter_;
};

}  // namespace platform::linux_impl
