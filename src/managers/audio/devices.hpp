#pragma once
// The audio device lists as the UI and the device resolution see them, and the choice of
// the microphone that replaces the built-in one while the lid is shut.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio_toolkit/audio/input_stream.hpp"
#include "platform/audio_host.hpp"

namespace managers::audio {

using audio_toolkit::audio::InputDevice;

inline constexpr std::uint32_t DATA_SOURCE_INTERNAL_MIC = platform::four_cc("imic");

// One entry of a device list.
struct DeviceEntry {
  std::string index;        // position in the list, in decimal
  std::string name;         // "Unknown" when the host has none
  InputDevice device;       // is_default is false in every listed entry
  bool is_default = false;  // the name equals the system default's name of that direction
  std::uint32_t transport = 0;
  std::optional<std::uint32_t> data_source;
};

// In the host's order; the error is the host's text. Two devices named like the default
// are both flagged.
[[nodiscard]] std::expected<std::vector<DeviceEntry>, std::string> list_input_devices(platform::AudioHost& host);
[[nodiscard]] std::expected<std::vector<DeviceEntry>, std::string> list_output_devices(platform::AudioHost& host);

// How one candidate ranks for the closed-lid fallback: the first four fields compare in
// order, smaller first (false before true, names byte by byte, a prefix first).
struct FallbackKey {
  bool differs_from_selected;
  bool not_default;
  std::uint32_t rank;  // 0 "mic" in the name, 1 Bluetooth, 2 other, 3 continuity capture
  std::string_view name;
  std::size_t index;          // position in the list; not compared
  const DeviceEntry* device;  // not compared

  bool operator<(const FallbackKey& other) const;
};

// The key of `entry`; `selected` is the selected_microphone setting. Borrows the entry.
FallbackKey fallback_key(std::optional<std::string_view> selected, std::size_t index, const DeviceEntry& entry);

// The input that is neither the built-in microphone nor an aggregate or virtual device,
// ranked: the preferred name, the system default, names containing "mic", Bluetooth,
// the rest, continuity capture last; then by name bytes, then list order.
const DeviceEntry* pick_closed_lid_fallback(std::span<const DeviceEntry> devices,
                                            std::optional<std::string_view> preferred);

bool is_internal_mic(const DeviceEntry& entry);

}  // namespace managers::audio
