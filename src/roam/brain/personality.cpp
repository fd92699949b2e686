/*
 * Turns the embedded JSON document into a breed-to-energy map and answers pace lookups for
 * character settings from it. The lookup clamps whatever it finds, so a map passed in by a caller
 * cannot push the pace out of range.
 */
#include "roam/brain/personality.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "json/parse.hpp"

namespace roam::brain {

EnergyMap parse_energies(std::string_view document) {
  EnergyMap out;
  auto doc = json::parse(document);
  if (!doc || !doc->is_object()) return out;
  auto pets = doc->find("pets");
  if (pets == doc->end() || !pets->is_object()) return out;
  for (const auto& [breed, record] : pets->items()) {
    if (!record.is_object()) continue;
    auto energy = record.find("energy");
    if (energy == record.end() || !energy->is_number()) continue;
    double value = energy->get<double>();
    if (!std::isfinite(value)) continue;
    // A number outside the range is kept at the nearer limit: 3.0 is stored as 1.6, 0.1 as 0.5.
    out.insert_or_assign(breed, std::clamp(value, LEAST_ENERGY, MOST_ENERGY));
  }
  return out;
}

const EnergyMap& personality() {
  static const EnergyMap MAP = parse_energies(personality_document());
  return MAP;
}

double clamp_energy(double energy) {
  // Checked first because std::clamp would let a NaN through.
  if (!std::isfinite(energy)) return 1.0;
  return std::clamp(energy, LEAST_ENERGY, MOST_ENERGY);
}

double character_energy(std::string_view character, const EnergyMap& map) {
  constexpr std::string_view REAL = "real-";
  if (!character.starts_with(REAL)) return 1.0;
  auto found = map.find(character.substr(REAL.size()));
  return clamp_energy(found == map.end() ? 1.0 : found->second);
}

}  // namespace roam::brain
