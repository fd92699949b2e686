/*
 * Checks a garden request's action name and payload shape, and turns a failed garden call into one
 * code from a fixed set.
 */
#include "pet/garden.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "bridge/answer_codes.hpp"

namespace pet {
namespace {

namespace codes = bridge::codes::pet_garden_error;

constexpr std::array<std::string_view, 12> ACTIONS = {"profile", "social", "rotate_code", "request",
                                                      "respond", "cancel", "wave",        "read_wave",
                                                      "remove",  "block",  "unblock",     "report"};

// The service's codes passed on as they are; the rest of the garden's codes are the client's.
constexpr std::array<std::string_view, 8> SERVICE_CODES = {
    codes::PET_LIMIT,    codes::SUSPENDED,       codes::LOGGED_OUT,          codes::PET_INVALID,
    codes::PET_DISABLED, codes::PET_UNAVAILABLE, codes::PET_ACCOUNT_CHANGED, codes::PET_VERIFICATION_REQUIRED};

}  // namespace

bool valid_action(std::string_view action, const json::Value& payload) {
  // The match is exact and case-sensitive, and both conditions must hold: "wave" with an array
  // payload is refused.
  return payload.is_object() && std::ranges::find(ACTIONS, action) != ACTIONS.end();
}

std::string_view error_code(const ServiceFailure& failure) {
  if (failure.network) return codes::PET_NETWORK;
  auto known = std::ranges::find(SERVICE_CODES, failure.code);
  // Returns the constant rather than failure.code, so the result does not depend on the caller's
  // buffer. A listed code also wins over the status: 401 with SUSPENDED gives SUSPENDED, not
  // UNAUTHORIZED.
  if (known != SERVICE_CODES.end()) return *known;
  if (failure.status == 401) return codes::UNAUTHORIZED;
  if (failure.status == 429) return codes::PET_LIMIT;
  return codes::PET_UNAVAILABLE;
}

}  // namespace pet
