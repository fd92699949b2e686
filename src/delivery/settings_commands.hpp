#pragma once
// The delivery settings of the settings page, one command per field, and the
// synthesiser's initialisation command. Unknown texts fall back to the first value of
// their list with a warning.
#include <memory>

namespace bridge {
class Dispatcher;
}
namespace settings {
class SettingsStore;
}
namespace delivery {

struct Core;

// `store` and `core` must outlive the dispatcher.
void install_settings_commands(bridge::Dispatcher& dispatcher, settings::SettingsStore& store,
                               std::shared_ptr<Core> core);

}  // namespace delivery
