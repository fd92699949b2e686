#pragma once
// The field a dictation's text must land in: the destination captured when the dictation
// started, the per-delivery paste target with its generation, and the accessibility
// checks that tell whether that field is still the one in front of the user. Every
// query may run on any thread; reads from the system-wide element are bounded by a
// 0.1 s messaging time-out so that a hung application cannot stall the caller.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/accessibility.hpp"
#include "utils/clock.hpp"

namespace actions {
struct DictationState;
}
namespace platform {
struct Desktop;
class Workspace;
}  // namespace platform

namespace delivery {

// The focused element and its window; either may be null.
struct Destination {
  platform::AxElement element;
  platform::AxElement window;
};

// Filled once by the start probe; readers wait for it with a deadline or take it as absent.
class DestinationSlot {
 public:
  // False (and the offered destination dropped) when the slot was already filled.
  bool fill(std::shared_ptr<const Destination> destination);
  std::shared_ptr<const Destination> get() const;
  // Waits on `clock` until filled or the deadline passes.
  std::shared_ptr<const Destination> wait_until(utils::Clock& clock, utils::Clock::Instant deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable filled_;
  std::shared_ptr<const Destination> destination_;
};

// What a dictation records at key-down: the slot the start probe fills, and the frontmost
// application's bundle id at that moment (empty when there is none).
struct CapturedDestination {
  std::shared_ptr<DestinationSlot> destination = std::make_shared<DestinationSlot>();
  std::shared_ptr<const std::string> bundle_id = std::make_shared<const std::string>();

  static CapturedDestination make_default(const platform::Workspace& workspace);
};

enum class DestinationCheck {
  Ready,
  OriginalUnavailable,
  CurrentUnavailable,
  FieldChanged,
  WindowChanged,
  Secure,
  SecurityUnavailable,
};

// The variant's name as log lines print it ("WindowChanged").
std::string_view check_name(DestinationCheck check);

// Some text, none (no value, not a string, no-value or unsupported), or another error.
using StringRead = std::expected<std::optional<std::string>, platform::AxError>;

// The frontmost application's bundle id, empty when there is none.
std::string frontmost_bundle_id(const platform::Workspace& workspace);

Destination focused_now(platform::Accessibility& ax);
StringRead string_attribute(platform::Accessibility& ax, platform::AxElement element, const std::string& name);
bool is_text_role(platform::Accessibility& ax, platform::AxElement element);
std::optional<platform::AxRange> selected_range(platform::Accessibility& ax, platform::AxElement element);
// "AXFocused": nullopt when it cannot tell.
std::optional<bool> is_focused(platform::Accessibility& ax, platform::AxElement element);
bool focused_is_secure(platform::Accessibility& ax);
DestinationCheck check_destination(platform::Accessibility& ax, platform::AxElement element,
                                   platform::AxElement window);
std::optional<std::string> selected_text(platform::Accessibility& ax, const Destination& destination);
std::optional<std::string> destination_value(platform::Accessibility& ax, const Destination& destination);
// The system's error code, 0 on success.
int set_enhanced_user_interface(platform::Accessibility& ax, platform::AxElement application);


inline constexpr const char* PASTE_GUARD_ERROR = "paste destination changed or delivery cancelled";

// One delivery's target, cloned into each later step of it (chunks, the paste routine,
// the read-receipt transaction). The live flag is shared by every clone.
struct PasteTarget {
  std::string bundle_id;
  std::optional<std::string> expected_selection;
  std::shared_ptr<const Destination> destination;
  std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
  std::uint64_t generation = 0;
  // Whose delivery generation `generation` was taken from.
  std::shared_ptr<const actions::DictationState> state;

  // Live, current, same frontmost application, and the destination still Ready.
  bool is_unchanged(const platform::Desktop& desktop) const;
  // is_unchanged plus the expected selection; the error is PASTE_GUARD_ERROR.
  [[nodiscard]] std::expected<void, std::string> guard_paste(const platform::Desktop& desktop) const;
  // Live and its generation is still the current one.
  bool current() const;
};

}  // namespace delivery
