#pragma once
// The main window's buddy garden: get_pet_companion fetches it and pet_companion_action
// changes it at the web service. Each answers the whole current snapshot, or one of the
// garden's ten error codes; after each success the pet is told the buddy's level. Nothing
// is kept and nothing is logged: the codes are the whole story the window needs.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "json/value.hpp"
#include "pet/records.hpp"
#include "runtime/async.hpp"

namespace api {
class Api;
}
namespace bridge {
class Dispatcher;
}

namespace commands::pet {

struct GardenDeps {
  runtime::Runtime& rt;
  // The run's web-service client, built on first use.
  std::function<api::Api&()> api;
  // Tells the pet the buddy's level; must not wait.
  std::function<void(std::uint32_t level)> tell_level;
};

// The snapshot, or its error code.
using GardenAnswer = std::expected<::pet::PetSnapshot, std::string>;

runtime::Task<GardenAnswer> get_pet_companion(const GardenDeps& deps);
// An action outside the twelve, or a payload that is not an object, is "pet_invalid"
// without a request.
runtime::Task<GardenAnswer> pet_companion_action(const GardenDeps& deps, std::string action, json::Value payload);

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_handlers(bridge::Dispatcher& dispatcher, const GardenDeps& deps);

}  // namespace commands::pet
