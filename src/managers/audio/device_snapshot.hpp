#pragma once
// What the warm watcher compares from one beat to the next: the ids of every audio
// device, the default input and the lid. Also the id list the closed-lid cache keys on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/lid.hpp"

namespace managers::audio {

// The id list is read into a fixed buffer of this many ids (a 256-byte answer of 4-byte
// ids, the last slot meaning "did not fit"): with more devices there is no list.
inline constexpr std::size_t MAX_LISTED_DEVICE_IDS = 63;

struct DeviceSnapshot {
  std::optional<std::vector<platform::AudioDeviceId>> device_ids;
  bool default_input_ok = false;
  platform::AudioDeviceId default_input = 0;  // 0 when the query failed
  bool lid_closed = false;                    // an unreadable lid counts as open
  // The host's device-list generation: a device that went and came back under the same
  // id, or a sound server that restarted, changes it even when the ids look the same.
  std::uint64_t list_generation = 0;

  bool operator==(const DeviceSnapshot&) const = default;
};

// The ids of every audio device, inputs then outputs, in the host's order. None when a
// listing fails or there are more than MAX_LISTED_DEVICE_IDS.
std::optional<std::vector<platform::AudioDeviceId>> all_device_ids(platform::AudioHost& host);

// Never fails: every failure is folded into the fields. Queries in this order: device
// list, default input, lid.
DeviceSnapshot device_snapshot(platform::AudioHost& host, const platform::Lid& lid);

}  // namespace managers::audio
