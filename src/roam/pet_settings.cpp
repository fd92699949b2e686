/*
 * Stores the user's pet choices, notifies the pet thread, and derives the aura from a level.
 */
#include "roam/pet_settings.hpp"

#include <algorithm>
#include <bit>

#include "roam/pet.hpp"
#include "settings/store.hpp"

namespace roam {

std::expected<void, std::string> change_pet_roam_setting(settings::SettingsStore& store, Pet& pet,
                                                         const settings::PetRoamSettings& record) {
  const settings::PetRoamSettings stored = record.normalised();
  auto done = store.apply_change([&stored](settings::AppSettings& s) { s.pet_roam = stored; });
  if (!done) return done;
  // The pet may come out again even after resting for crashes.
  if (stored.enabled) pet.send({.kind = RoamMsg::Kind::ClearCrashRest});
  pet.send({.kind = RoamMsg::Kind::SettingsChanged});
  return {};
}

std::uint8_t aura(std::optional<std::int64_t> level) {
  if (!level || *level < 2) return 0;
  // The bit width less one is floor(log2): level 5 has 3 bits and gives 2, while level 100 has 7
  // and gives 6, which the cap brings down to 3.
  const int log2 = std::bit_width(static_cast<std::uint64_t>(*level)) - 1;
  return static_cast<std::uint8_t>(std::min(log2, 3));
}

}  // namespace roam
