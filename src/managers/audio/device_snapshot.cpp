#include "managers/audio/device_snapshot.hpp"

namespace managers::audio {

std::optional<std::vector<platform::AudioDeviceId>> all_device_ids(platform::AudioHost& host) {
  auto in = host.input_devices();
  if (!in) return std::nullopt;
  auto out = host.output_devices();
  if (!out) return std::nullopt;
  // An input and an output may share an id on some servers; both stay, or an output
  // replacing an input of the same number would go unnoticed.
  if (in->size() + out->size() > MAX_LISTED_DEVICE_IDS) return std::nullopt;
  std::vector<platform::AudioDeviceId> ids;
  ids.reserve(in->size() + out->size());
  for (const auto* list : {&*in, &*out}) {
    for (const auto& d : *list) ids.push_back(d.id);
  }
  return ids;
}

DeviceSnapshot device_snapshot(platform::AudioHost& host, const platform::Lid& lid) {
  DeviceSnapshot snapshot;
  snapshot.list_generation = host.device_list_generation();
  snapshot.device_ids = all_device_ids(host);
  if (auto input = host.default_input()) {
    snapshot.default_input_ok = true;
    snapshot.default_input = input->id;
  }
  snapshot.lid_closed = platform::lid_closed(lid);
  return snapshot;
}

}  // namespace managers::audio
