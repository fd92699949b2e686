#include "roam/gestures.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "roam/pet.hpp"
#include "roam/pet_settings.hpp"
#include "roam/saved/saved_state.hpp"
#include "settings/store.hpp"

namespace roam {

namespace {

using Kind = RoamMsg::Kind;

void post_input(Pet& pet, brain::Input input) {
  pet.send({.kind = Kind::Input, .input = std::move(input)});
}

void post_snooze(Pet& pet, std::uint32_t minutes, SnoozeOrigin origin) {
  pet.send({.kind = Kind::Snooze, .minutes = minutes, .origin = static_cast<std::uint8_t>(origin)});
}

// Whether the pet may be shown at all: the system can show it and no managed switch
// keeps it off.
bool showable(const PetRoamStatus& status) {
  return status.supported && status.off != brain::Off::Mdm;
}

void store_changed(const GestureDeps& deps, const std::function<void(settings::PetRoamSettings&)>& change) {
  settings::PetRoamSettings record = deps.settings.get_settings().pet_roam;
  change(record);
  // The stored settings stay as they were; nothing else depends on it.
  (void)change_pet_roam_setting(deps.settings, deps.pet, record);
}

// Activity kinds of the four play buttons, in the brain's numbering.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> ACTIVITIES = {
    {{"pet", 0}, {"feed", 1}, {"highfive", 2}, {"dance", 3}}};

// A dictation records, or the quiet window after a recording or a paste is still open.
bool quiet(const Pet& pet, utils::Clock::Instant now) {
  return pet.link.busy(now);
}

}  // namespace

void pet_roam_click(const GestureDeps& deps) {
  if (quiet(deps.pet, deps.clock.now())) return;
  post_input(deps.pet, brain::input::Click{});
}

void pet_roam_drag(const GestureDeps& deps, std::string phase, std::uint64_t seq, double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy) || quiet(deps.pet, deps.clock.now())) return;
  deps.pet.send({.kind = Kind::Drag, .phase = std::move(phase), .seq = seq, .dx = dx, .dy = dy});
}

void pet_roam_note(const GestureDeps& deps, std::string_view kind) {
  if (kind == "rare") post_input(deps.pet, brain::input::Rare{});
}

void pet_roam_bubble(const GestureDeps& deps, std::string_view action) {
  Pet& pet = deps.pet;
  // These three work in the quiet window too: a snooze and its end, and stopping the
  // dictation that caused the quiet.
  if (action == "snooze_15") return post_snooze(pet, 15, SnoozeOrigin::Settings);
  if (action == "snooze_30") return post_snooze(pet, 30, SnoozeOrigin::Settings);
  if (action == "snooze_60") return post_snooze(pet, 60, SnoozeOrigin::Settings);
  if (action == "resume_snooze") return pet.send({.kind = Kind::SnoozeUntil});
  if (action == "stop_dictation") {
    if (deps.stop_dictation) deps.stop_dictation();
    return;
  }
  if (quiet(pet, deps.clock.now())) return;

  for (const auto& [word, kind] : ACTIVITIES) {
    if (action == word) return post_input(pet, brain::input::Activity{kind});
  }
  if (action == "hide") return post_snooze(pet, 60, SnoozeOrigin::Bubble);
  if (action == "off") return pet.send({.kind = Kind::TurnOff});
  if (action == "roam") return pet.send({.kind = Kind::Summon});
  if (action == "show") {
    if (!showable(pet.status.get())) return;
    store_changed(deps, [](settings::PetRoamSettings& p) { p.enabled = true; });
    pet.send({.kind = Kind::SnoozeUntil});
    pet.send({.kind = Kind::Summon});
    return;
  }
  if (action == "swap") {
    return store_changed(deps, [](settings::PetRoamSettings& p) { p.character = p.next_character(); });
  }
  if (action == "notes") {
    if (deps.navigate) deps.navigate("notes");
    return;
  }
  if (action == "dictate") {
    const PetRoamStatus status = pet.status.get();
    if (status.supported && !status.off && deps.start_dictation) deps.start_dictation();
  }
}

}  // namespace roam
