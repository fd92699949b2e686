#pragma once
// The user's local JSON stores in the running app: notes, snippets and learned
// corrections, their commands in the app's dispatch.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace learn {
class Destination;
}
namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}
namespace settings {
class SettingsStore;
}
namespace utils {
class Clock;
}

namespace commands::local_data {

// Set-up, main thread, once: installs every notes, snippets and learn command over the
// app's data folder.
void install_local_data_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                 settings::SettingsStore& settings, utils::Clock& clock);

// For the end of a dictation: the text of the snippet whose trigger matches the raw or
// the prepared text, or nothing (also before set-up installed the stores).
std::optional<std::string> expand_snippet(framework::App& app, std::string_view heard, std::string_view delivered);

// For text delivery, right after it pasted `text` into `destination`: starts learning
// from the user's edits there (when the setting is on). Returns at once.
void after_paste(framework::App& app, std::string text, std::shared_ptr<learn::Destination> destination);

}  // namespace commands::local_data
