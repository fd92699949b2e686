#pragma once
// The one place where a dictation's final text is either pasted into the user's field or,
// when pasting would be unsafe or impossible, put on the clipboard with a notice. Every
// delivery logs exactly one outcome line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "delivery/destination.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace delivery {
struct Core;
}

namespace delivery {

enum class DeliveryOutcome : std::uint8_t { Handled = 0, Pasted = 1, InApp = 2 };

// The terminal applications, which get long texts in confirmed chunks.
inline constexpr const char* TERMINAL_APPS[] = {
    "io.alacritty",         "com.apple.Terminal",    "dev.warp.Warp-Stable", "com.googlecode.iterm2",
    "net.kovidgoyal.kitty", "com.mitchellh.ghostty", "com.github.wez.wezterm",
};
bool is_terminal_app(const std::string& bundle_id);

struct DeliveryRequest {
  std::string text;
  std::string captured_bundle_id;  // frontmost at dictation start; empty when unknown
  bool may_join = false;           // a following dictation may be joined with a space
  std::shared_ptr<const Destination> destination;      // when the start probe filled it
  std::optional<std::string> expected_selection;       // voice edit of a selection
  // The dictation's timing record, measured from `released` (the key release): the paste
  // closes it, a copy instead keeps it as it stands, and text handed to the pages drops it.
  std::optional<telemetry::Span> span;
  utils::Clock::Instant released{};
};

// Main thread.
DeliveryOutcome deliver(const std::shared_ptr<delivery::Core>& core, DeliveryRequest request);

}  // namespace delivery
