#pragma once
// Events from the native core to the pages: a name and a JSON payload, to every window
// or to one window label. Emits come from any thread; no emitter retries.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace bridge {

// The framework's delivery to the web views. Any thread; an emit to a window that does
// not exist (yet) reaches nobody and still succeeds.
class EventSink {
 public:
  virtual ~EventSink() = default;
  [[nodiscard]] virtual utils::Result<void> emit(const std::string& name, const std::string& payload_json) = 0;
  [[nodiscard]] virtual utils::Result<void> emit_to(const std::string& label, const std::string& name,
                                                    const std::string& payload_json) = 0;
};

// The payload is written once, compact, keys in insertion order.
[[nodiscard]] utils::Result<void> emit_event(EventSink& sink, std::string_view name, const json::OrderedValue& payload);
[[nodiscard]] utils::Result<void> emit_event_to(EventSink& sink, std::string_view label, std::string_view name,
                                                const json::OrderedValue& payload);

inline constexpr std::string_view OVERLAY_LABEL = "recording_overlay";
inline constexpr std::string_view MAIN_LABEL = "main";

// "check-for-updates" with null, to every window.
[[nodiscard]] utils::Result<void> emit_check_for_updates(EventSink& sink);
// "overlay-feature" with the feature word, to the overlay.
[[nodiscard]] utils::Result<void> emit_overlay_feature(EventSink& sink, std::string_view feature);
// "overlay-copy" with [preview, copyable], or null when there is nothing to copy.
[[nodiscard]] utils::Result<void> emit_overlay_copy(EventSink& sink,
                                                    const std::optional<std::pair<std::string, bool>>& copy);

}  // namespace bridge
