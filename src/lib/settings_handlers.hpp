#pragma once
// The general settings commands behind the dispatch.
namespace bridge {
class Dispatcher;
}
namespace settings {
class SettingsCommands;
}

namespace lib {

// `commands` must outlive the dispatcher's use.
void install_settings_handlers(bridge::Dispatcher& dispatcher, settings::SettingsCommands& commands);

}  // namespace lib
