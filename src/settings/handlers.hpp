#pragma once
// The general settings commands behind the dispatch.
namespace bridge {
class Dispatcher;
}

namespace settings {

class SettingsCommands;

// `commands` must outlive the dispatcher's use.
void install_settings_handlers(bridge::Dispatcher& dispatcher, SettingsCommands& commands);

}  // namespace settings
