/*
 * Brings the pet out on request and hides the main window only once the pet is confirmed on
 * screen. summon_pet() takes a new generation number, switches the pet on, sends its messages and
 * then repeats an attempt on the main thread until it succeeds, is refused or runs out of time. An
 * attempt succeeds only when pet_summon_rendered() has recorded a receipt for the same generation.
 * The two atomics link the threads: a changed GENERATION retires older requests, and RENDERED
 * holds the highest generation with a receipt.
 */
#include "roam/summon.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/answer_codes.hpp"
#include "roam/pet.hpp"
#include "roam/pet_settings.hpp"
#include "settings/store.hpp"
#include "utils/channel.hpp"
#include "utils/uuid.hpp"

namespace roam::summon {

// Number of the latest request; 0 means none was made yet. A timeout raises it too, so numbers can
// be skipped.
std::atomic<std::uint64_t> GENERATION{0};
std::atomic<std::uint64_t> RENDERED{0};

namespace {

using Kind = RoamMsg::Kind;
using Answer = std::expected<PetSummonResult, std::string>;
namespace reason_code = bridge::codes::pet_summon_reason_code;

// The pages read each hiding reason by its code, so each maps onto one the manifest names.
std::string_view hidden_reason(brain::Hidden hidden) {
  // Tray gives an empty reason, which refusal() never asks for because it lets that case through.
  switch (hidden) {
    case brain::Hidden::Locked: return reason_code::LOCKED;
    case brain::Hidden::Mirror: return reason_code::MIRROR;
    case brain::Hidden::Display: return reason_code::DISPLAY;
    case brain::Hidden::Fullscreen: return reason_code::FULLSCREEN;
    case brain::Hidden::Call: return reason_code::CALL;
    case brain::Hidden::Tray: break;
  }
  return {};
}

// An unset callback counts as "no"; calling an empty std::function would throw.
bool holds(const std::function<bool()>& check) {
  return check && check();
}

void raise_rendered(std::uint64_t generation) {
  std::uint64_t current = RENDERED.load();
  // A failed exchange reloads `current`, so the loop ends once the stored value is at least
  // `generation`. A late receipt for 4 cannot lower a stored 5.
  while (current < generation && !RENDERED.compare_exchange_weak(current, generation)) {
  }
}

}  // namespace

std::string to_json(const PetSummonResult& result) {
  nlohmann::ordered_json out;
  out["request_id"] = result.request_id;
  out["shown"] = result.shown;
  out["reason"] = result.reason ? nlohmann::ordered_json(*result.reason) : nlohmann::ordered_json(nullptr);
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Gives the first reason that waiting will not cure, or nothing. Other Off values pass: a pet that
// is merely switched off is switched on by summon_pet(), and a lack of room is reported only at
// the deadline.
std::optional<std::string> refusal(const Pet& pet, utils::Clock::Instant now, const PetRoamStatus& status) {
  if (pet.link.busy(now)) return std::string(reason_code::RECORDING);
  // Without a compositing manager the pet cannot come out at all: waiting would only end
  // in a timeout that hides the reason.
  if (!status.supported || status.off == brain::Off::Unsupported) return std::string(reason_code::UNSUPPORTED);
  if (status.off == brain::Off::Mdm) return std::string(reason_code::MDM);
  // A pet hidden from the menu bar comes out again; every other hide refuses.
  if (status.hidden && *status.hidden != brain::Hidden::Tray) return std::string(hidden_reason(*status.hidden));
  return std::nullopt;
}

bool confirmed_on_main(const Pet& pet, utils::Clock& clock, const OverlayWindows& windows, std::uint64_t generation) {
  // An attempt may run long after it was queued, so it first makes sure that its request is still
  // the current one.
  if (GENERATION.load() != generation) return false;
  if (refusal(pet, clock.now(), pet.status.get())) return false;
  if (!holds(windows.pet_on_stage) || !holds(windows.overlay_visible)) return false;
  if (RENDERED.load() == generation) return holds(windows.hide_main);
  // Without a receipt this attempt asks for one and fails; a later attempt finds it in RENDERED.
  if (windows.probe) windows.probe(generation);
  return false;
}

std::expected<void, std::string> pet_summon_rendered(const Pet& pet, utils::Clock& clock, std::string_view label,
                                                     std::uint64_t generation) {
  // Read once, so that both comparisons below see the same value.
  const std::uint64_t current = GENERATION.load();
  if (label != OVERLAY_LABEL || current == 0 || generation != current || pet.link.busy(clock.now())) {
    return std::unexpected(std::string(STALE_RECEIPT));
  }
  raise_rendered(generation);
  return {};
}

runtime::Task<Answer> summon_pet(const SummonDeps& deps, std::string request_id) {
  if (!utils::parse_uuid(request_id)) co_return std::unexpected(std::string(INVALID_REQUEST_ID));
  // The number is taken before the refusal check, so even a refused request supersedes an earlier
  // one. A malformed id has already returned and disturbs nothing.
  const std::uint64_t generation = GENERATION.fetch_add(1) + 1;
  auto refused = [&request_id](std::string_view reason) { return PetSummonResult{request_id, false, std::string(reason)}; };
  Pet& pet = deps.pet;

  if (auto reason = refusal(pet, deps.clock.now(), pet.status.get())) co_return refused(*reason);
  // Switched on at every accepted request, so the pet thread always hears ClearCrashRest
  // and SettingsChanged.
  settings::PetRoamSettings record = deps.settings.get_settings().pet_roam;
  record.enabled = true;
  // If the save fails, neither message below is sent.
  if (!change_pet_roam_setting(deps.settings, pet, record)) co_return refused(reason_code::SAVE_FAILED);
  pet.send({.kind = Kind::SnoozeUntil});
  pet.send({.kind = Kind::Summon});

  const auto deadline = deps.clock.now() + DEADLINE;
  while (deps.clock.now() < deadline) {
    if (GENERATION.load() != generation) co_return refused(reason_code::SUPERSEDED);
    // Conditions can change while the request waits, for example when a recording starts, so each
    // round checks them again.
    if (auto reason = refusal(pet, deps.clock.now(), pet.status.get())) co_return refused(*reason);

    auto [tx, rx] = utils::channel<bool>();
    // The attempt can outlive this coroutine when the wait below gives up. It therefore owns its
    // sender and a copy of the window callbacks, while `pet` and the clock are held by reference
    // and must live longer than any queued attempt.
    std::function<void()> attempt = [&pet, &clock = deps.clock, windows = deps.windows, generation,
                                     tx = std::move(tx)]() mutable {
      (void)tx.send(confirmed_on_main(pet, clock, windows, generation));
    };
    if (!deps.run_on_main(std::move(attempt))) co_return std::unexpected(std::string(NATIVE_UNAVAILABLE));
    auto confirmed = co_await runtime::recv_until(rx, deps.clock, deps.clock.now() + ATTEMPT_WAIT);
    if (!confirmed) {
      // A late answer of this attempt must find its generation retired.
      std::uint64_t expected = generation;
      // Only this request's own number is replaced. If 5 times out it becomes 6, and a late
      // attempt for 5 no longer hides the main window; if a newer request already holds 6, the
      // exchange fails and leaves it alone.
      GENERATION.compare_exchange_strong(expected, generation + 1);
      co_return refused(reason_code::TIMEOUT);
    }
    if (*confirmed) co_return PetSummonResult{request_id, true, std::nullopt};
    co_await runtime::sleep(deps.clock, PAUSE);
  }
  // Lack of room is named only now, after the pet has had the whole wait to find a place.
  co_return refused(pet.status.get().off == brain::Off::NoRoom ? reason_code::NO_ROOM : reason_code::TIMEOUT);
}

}  // namespace roam::summon
