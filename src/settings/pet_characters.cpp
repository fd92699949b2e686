/*
 * Looks characters up by exact text in the three fixed lists, both to step to the next one and to
 * decide what a normalised record may keep.
 */
#include <algorithm>
#include <span>

#include "settings/nested.hpp"

namespace settings {

namespace {

bool in(std::span<const std::string_view> cycle, std::string_view id) {
  return std::ranges::find(cycle, id) != cycle.end();
}

std::string after(std::span<const std::string_view> cycle, std::string_view id) {
  auto at = std::ranges::find(cycle, id);
  // An unknown character, say "cat9", lands on "cat0".
  if (at == cycle.end()) return std::string(OTHER_CHARACTERS[1]);
  ++at;
  // The last entry wraps: "cat3" leads to "", the pixel buddy.
  return std::string(at == cycle.end() ? cycle.front() : *at);
}

}  // namespace

bool is_real_character(std::string_view id) {
  return in(REAL_CATS, id) || in(REAL_DOGS, id);
}

std::string PetRoamSettings::next_character() const {
  if (in(REAL_CATS, character)) return after(REAL_CATS, character);
  if (in(REAL_DOGS, character)) return after(REAL_DOGS, character);
  return after(OTHER_CHARACTERS, character);
}

PetRoamSettings PetRoamSettings::normalised() const {
  PetRoamSettings out = *this;
  // The empty id is itself in the last list, so it passes unchanged.
  if (!is_real_character(out.character) && !(in(OTHER_CHARACTERS, out.character))) out.character.clear();
  if (out.style != "chibi") out.style.clear();
  if (out.size > 4) out.size = 3;
  return out;
}

}  // namespace settings
