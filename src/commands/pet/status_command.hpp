#pragma once
// get_pet_roam_status: the pet thread's latest status record, for the main window's pet
// settings, the bubble and summon.
namespace bridge {
class Dispatcher;
}
namespace roam {
class Pet;
}

namespace commands::pet {

// `pet` is the run's pet; it outlives the dispatcher's handlers.
void install_pet_status_command(bridge::Dispatcher& dispatcher, roam::Pet& pet);

}  // namespace commands::pet
