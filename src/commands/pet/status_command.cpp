/*
 * Answers the status query with the pet's status as it stands when asked, not with a copy taken at
 * set-up.
 */
#include "commands/pet/status_command.hpp"

#include "bridge/dispatcher.hpp"
#include "bridge/handlers.hpp"
#include "roam/pet.hpp"

namespace commands::pet {

void install_pet_status_command(bridge::Dispatcher& dispatcher, roam::Pet& pet) {
  dispatcher.set(bridge::CommandId::get_pet_roam_status,
                 bridge::answering_json([&pet] { return roam::to_json(pet.status.get()); }));
}

}  // namespace commands::pet
