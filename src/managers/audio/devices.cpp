/*
 * Builds the named device lists from the host's answers and ranks inputs for the closed-lid
 * fallback. Both listing functions pass the devices and the default to list, which joins them by
 * name. pick_closed_lid_fallback scans such entries once and keeps the smallest FallbackKey; keys
 * and result point into the caller's span, which must outlive them.
 */
#include "managers/audio/devices.hpp"

#include <algorithm>
#include <tuple>

namespace managers::audio {
namespace {

using platform::four_cc;

std::expected<std::vector<DeviceEntry>, std::string> list(
    platform::PResult<std::vector<platform::AudioDeviceInfo>> devices,
    platform::PResult<platform::AudioDeviceInfo> default_device) {
  std::optional<std::string> default_name;
  // A failed default query or a nameless default only leaves every entry unflagged; it does not
  // fail the list. Nameless devices are therefore not flagged merely because the default has no
  // name either.
  if (default_device && !default_device->name.empty()) default_name = default_device->name;
  if (!devices) return std::unexpected(devices.error().detail);
  std::vector<DeviceEntry> out;
  out.reserve(devices->size());
  for (const auto& d : *devices) {
    DeviceEntry e;
    e.index = std::to_string(out.size());
    e.name = d.name.empty() ? "Unknown" : d.name;
    e.device = InputDevice{d.id, false};
    e.is_default = default_name && *default_name == e.name;
    e.transport = d.transport;
    e.data_source = d.data_source;
    out.push_back(std::move(e));
  }
  return out;
}

bool contains_mic(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("mic") != std::string::npos;
}

std::uint32_t rank(const DeviceEntry& e) {
  // Tested before the name, since a continuity microphone with "mic" in its name would otherwise
  // rank 0 instead of last.
  if (e.transport == four_cc("ccap") || e.transport == four_cc("ccwd") || e.transport == four_cc("ccwl")) return 3;
  // A Bluetooth device with "mic" in its name gets 0 here, not 1.
  if (contains_mic(e.name)) return 0;
  if (e.transport == four_cc("blea") || e.transport == four_cc("blue")) return 1;
  return 2;
}

}  // namespace

std::expected<std::vector<DeviceEntry>, std::string> list_input_devices(platform::AudioHost& host) {
  auto def = host.default_input();
  return list(host.input_devices(), std::move(def));
}

std::expected<std::vector<DeviceEntry>, std::string> list_output_devices(platform::AudioHost& host) {
  auto def = host.default_output();
  return list(host.output_devices(), std::move(def));
}

bool is_internal_mic(const DeviceEntry& entry) {
  return entry.data_source == DATA_SOURCE_INTERNAL_MIC;
}

bool FallbackKey::operator<(const FallbackKey& other) const {
  return std::tie(differs_from_selected, not_default, rank, name) <
         std::tie(other.differs_from_selected, other.not_default, other.rank, other.name);
}

FallbackKey fallback_key(std::optional<std::string_view> selected, std::size_t index, const DeviceEntry& entry) {
  // Without a selection the first field is true for every candidate, so the system default decides
  // next.
  return FallbackKey{!(selected && *selected == entry.name), !entry.is_default, rank(entry), entry.name, index, &entry};
}

const DeviceEntry* pick_closed_lid_fallback(std::span<const DeviceEntry> devices,
                                            std::optional<std::string_view> preferred) {
  std::optional<FallbackKey> best;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceEntry& d = devices[i];
    if (is_internal_mic(d)) continue;
    if (d.transport == four_cc("fgrp") || d.transport == four_cc("grup") || d.transport == four_cc("virt")) continue;
    // With "B" preferred and "A" the default, B's key starts false, true and A's true, false, so B
    // wins.
    const FallbackKey key = fallback_key(preferred, i, d);
    // Strictly smaller only: among equal keys the earliest in the list stays.
    if (!best || key < *best) best = key;
  }
  // Null when the list is empty or every entry was skipped.
  return best ? best->device : nullptr;
}

}  // namespace managers::audio
