#pragma once
// Calling the pet out on request, with an answer that says whether it really appeared.
// The overlay page has to confirm, for this very request, that it drew the pet: each
// request takes a generation number, the main thread probes the page with it, the page
// sends it back as a receipt, and only a receipt for the current generation counts.
// Every account change (a sign-out, an adopted sign-in) and every snooze that starts
// also moves the generation on, so a summon still waiting ends as "superseded".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "roam/status.hpp"
#include "runtime/async.hpp"
#include "utils/clock.hpp"

namespace settings {
class SettingsStore;
}

namespace roam {
class Pet;
}

namespace roam::summon {

// The current request's generation; 0 before the first.
extern std::atomic<std::uint64_t> GENERATION;
// The highest generation the overlay page confirmed (CONFIRMED); only raised.
extern std::atomic<std::uint64_t> RENDERED;

// No attempt starts later than this after the pet was told to come out.
inline constexpr std::chrono::milliseconds DEADLINE{2000};
// How long one attempt waits for the main thread's answer.
inline constexpr std::chrono::milliseconds ATTEMPT_WAIT{200};
// The pause between a negative attempt and the next.
inline constexpr std::chrono::milliseconds PAUSE{50};

inline constexpr std::string_view PROBE_EVENT = "pet-summon-probe";
inline constexpr std::string_view OVERLAY_LABEL = "recording_overlay";
inline constexpr std::string_view STALE_RECEIPT = "stale_render_receipt";
inline constexpr std::string_view INVALID_REQUEST_ID = "invalid_request_id";
inline constexpr std::string_view NATIVE_UNAVAILABLE = "native_unavailable";

struct PetSummonResult {
  std::string request_id;  // the caller's text, unchanged
  bool shown = false;
  std::optional<std::string> reason;  // null when shown
  bool operator==(const PetSummonResult&) const = default;
};

// {"request_id":…,"shown":…,"reason":…} in that order.
std::string to_json(const PetSummonResult& result);

// The window work of a confirmation, main thread only. The pet's window side fills it.
struct OverlayWindows {
  // Under the overlay's stage lock: the pet has the panel on screen and the capsule is not
  // showing.
  std::function<bool()> pet_on_stage;
  // The panel recording_overlay exists and is visible.
  std::function<bool()> overlay_visible;
  // Asks the window "main" to hide; false when there is none or the request failed.
  std::function<bool()> hide_main;
  // Sends pet-summon-probe with the generation to recording_overlay only.
  std::function<void(std::uint64_t generation)> probe;
};

// The refusal a status and the quiet rule give, in the order of the checks: "recording",
// "unsupported", "mdm", then the hiding reason; none for a snoozed or plainly shown pet.
std::optional<std::string> refusal(const Pet& pet, utils::Clock::Instant now, const PetRoamStatus& status);

// Main thread: true once the page's receipt for `generation` is in and the main window
// was asked to hide; otherwise probes the page (when everything else holds) and answers
// false.
bool confirmed_on_main(const Pet& pet, utils::Clock& clock, const OverlayWindows& windows, std::uint64_t generation);

// The page's receipt from the window `label`: accepted only from recording_overlay, for
// the current non-zero generation, outside the quiet rule; else STALE_RECEIPT.
[[nodiscard]] std::expected<void, std::string> pet_summon_rendered(const Pet& pet, utils::Clock& clock,
                                                                   std::string_view label, std::uint64_t generation);

// What a summon reaches. Borrowed for the request.
struct SummonDeps {
  Pet& pet;
  utils::Clock& clock;
  settings::SettingsStore& settings;
  // Hands the closure to the main thread; false when that is impossible.
  std::function<bool(std::function<void()>)> run_on_main;
  OverlayWindows windows;
};

// The whole request: a result, or INVALID_REQUEST_ID / NATIVE_UNAVAILABLE.
runtime::Task<std::expected<PetSummonResult, std::string>> summon_pet(const SummonDeps& deps, std::string request_id);

}  // namespace roam::summon
