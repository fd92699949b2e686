#include "pet/garden.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace pet {
namespace {

constexpr std::array<std::string_view, 12> ACTIONS = {"profile", "social", "rotate_code", "request",
                                                      "respond", "cancel", "wave",        "read_wave",
                                                      "remove",  "block",  "unblock",     "report"};

constexpr std::array<std::string_view, 8> SERVICE_CODES = {
    "pet_limit",    "suspended",       "logged_out",          "pet_invalid",
    "pet_disabled", "pet_unavailable", "pet_account_changed", "pet_verification_required"};

}  // namespace

bool valid_action(std::string_view action, const json::Value& payload) {
  return payload.is_object() && std::ranges::find(ACTIONS, action) != ACTIONS.end();
}

std::string_view error_code(const ServiceFailure& failure) {
  if (failure.network) return "pet_network";
  auto known = std::ranges::find(SERVICE_CODES, failure.code);
  if (known != SERVICE_CODES.end()) return *known;
  if (failure.status == 401) return "unauthorized";
  if (failure.status == 429) return "pet_limit";
  return "pet_unavailable";
}

}  // namespace pet
