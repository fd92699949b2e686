// Device lists as the UI sees them and the choice of the closed-lid microphone.
#include <gtest/gtest.h>

#include "manager_fixture.hpp"
#include "managers/audio/devices.hpp"
#include "platform/sim/sim_audio_host.hpp"

namespace {

using manager_test::mic;
using managers::audio::DeviceEntry;
using managers::audio::list_input_devices;
using managers::audio::list_output_devices;
using managers::audio::pick_closed_lid_fallback;
using platform::four_cc;

// The default flag of an entry comes from comparing names, not ids. The host default is id 7, yet
// id 5 has the same name and is flagged as well.
TEST(AudioDevices, ListsInHostOrderFlaggingEveryDeviceNamedLikeTheDefault) {
  platform::sim::SimClock clock;
  platform::sim::Recorder calls{clock};
  platform::sim::SimAudioHost host{calls};
  host.add_input(mic(5, "Desk Mic"));
  host.add_input(mic(6, "Headset"));
  host.add_input(mic(7, "Desk Mic"));
  // A device without a name is still listed and gets the name "Unknown".
  host.add_input(mic(8, ""));
  // An entry's index is its position in the host's list as text, so id 7 appears as "2".
  host.set_default_input(7);
  auto list = list_input_devices(host);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  std::vector<std::tuple<std::string, std::string, bool>> seen;
  for (const auto& d : *list) seen.emplace_back(d.index, d.name, d.is_default);
  EXPECT_EQ(seen,
            (std::vector<std::tuple<std::string, std::string, bool>>{
                {"0", "Desk Mic", true}, {"1", "Headset", false}, {"2", "Desk Mic", true}, {"3", "Unknown", false}}));
  // The nested device keeps its own flag, which stays false even for id 7, the real host default.
  // Code that wants the flag shown in the list has to read the entry's.
  EXPECT_FALSE((*list)[2].device.is_default);
}

TEST(AudioDevices, NoDeviceIsAnEmptyListAndAFailedEnumerationItsText) {
  platform::sim::SimClock clock;
  platform::sim::Recorder calls{clock};
  platform::sim::SimAudioHost host{calls};
  auto outputs = list_output_devices(host);
  ASSERT_TRUE(outputs);
  EXPECT_TRUE(outputs->empty());
  // The failure is keyed by the recorded operation name. The list error is the message alone, so
  // the code "backend" does not reach the caller.
  calls.fail("audio.input_devices", utils::Error{"backend", "server gone"});
  EXPECT_EQ(list_input_devices(host).error(), "server gone");
}

// Fills in just the fields the ranking cases vary. Transport 0 without a data source stands for a
// plain interface.
DeviceEntry entry(std::string name, std::uint32_t transport = 0, bool is_default = false,
                  std::optional<std::uint32_t> source = std::nullopt) {
  DeviceEntry e;
  e.name = std::move(name);
  e.transport = transport;
  e.is_default = is_default;
  e.data_source = source;
  return e;
}

TEST(AudioDevices, ClosedLidFallbackRanksTheCandidates) {
  // This one shares transport 0 with the plain interfaces below and differs from them in its data
  // source and name.
  const auto internal = entry("MacBook Microphone", 0, false, four_cc("imic"));
  const auto headset = entry("AirPods", four_cc("blue"));
  const auto usb = entry("USB Mic", four_cc("usb "));
  const auto loopback = entry("Loopback Mic", four_cc("virt"));
  const auto aggregate = entry("Aggregate", four_cc("grup"));
  const auto phone = entry("iPhone Mic", four_cc("ccwl"));
  const auto interface_b = entry("Interface B");
  const auto interface_a = entry("Interface A");
  struct Row {
    const char* name;
    std::vector<DeviceEntry> devices;
    std::optional<std::string> preferred;
    std::optional<std::string> expected;
  };
  // Several rows put the expected device behind a weaker one, so list order alone cannot pass. In
  // the first, "Loopback Mic" also has mic in its name and sorts before "USB Mic", but its virtual
  // transport keeps it from winning.
  const std::vector<Row> rows = {
      {"a name with mic beats bluetooth", {internal, headset, usb, loopback}, std::nullopt, "USB Mic"},
      {"the preferred name wins", {internal, headset, usb, loopback}, "AirPods", "AirPods"},
      {"the default comes next", {usb, entry("Speakerphone", 0, true)}, std::nullopt, "Speakerphone"},
      {"only built-in and aggregate", {internal, aggregate}, std::nullopt, std::nullopt},
      {"continuity capture comes last", {phone, interface_b}, std::nullopt, "Interface B"},
      {"bluetooth beats a plain interface", {interface_a, headset, phone}, std::nullopt, "AirPods"},
      {"same class by name bytes", {interface_b, interface_a}, std::nullopt, "Interface A"},
      {"empty list", {}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    // The result points into the vector passed in and is null when no device qualifies, hence the
    // copy of the name before comparing.
    const auto* chosen = pick_closed_lid_fallback(row.devices, row.preferred);
    std::optional<std::string> got;
    if (chosen) got = chosen->name;
    EXPECT_EQ(got, row.expected) << row.name;
  }
  // Equal keys: the earlier of two devices of the same name.
  const std::vector<DeviceEntry> twins = {interface_a, interface_a};
  // Both names are equal, so only the address can tell which twin was chosen.
  EXPECT_EQ(pick_closed_lid_fallback(twins, std::nullopt), &twins[0]);
}

}  // namespace
