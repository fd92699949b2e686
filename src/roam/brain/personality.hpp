#pragma once
// The breeds' pace: each realistic breed's energy factor, read from the personality
// document embedded in the executable (the pages' table is generated from the same
// source). Higher energy strolls more often and walks longer.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace roam::brain {

inline constexpr double LEAST_ENERGY = 0.5;
inline constexpr double MOST_ENERGY = 1.6;

using EnergyMap = std::map<std::string, double, std::less<>>;

// The embedded document (generated).
std::string_view personality_document();

// Breed id to energy, clamped to 0.5-1.6. A document that does not parse or has no
// "pets" object gives an empty map; an entry without a finite numeric "energy" is
// skipped.
EnergyMap parse_energies(std::string_view document);
// The map of the embedded document, built at its first use; any thread.
const EnergyMap& personality();

// Energy clamped to 0.5-1.6; a value that is not finite counts as 1.
double clamp_energy(double energy);
// The pace of a character setting: "real-<breed>" takes the breed's energy (1 when the
// table has none); every other character 1.
double character_energy(std::string_view character, const EnergyMap& map = personality());

}  // namespace roam::brain
