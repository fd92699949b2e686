#pragma once
// The user's local JSON stores in the running app: notes, snippets and learned
// corrections, their commands in the app's dispatch.
#include <functional>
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

// The stores' dependencies and the running learn watchers.
struct LocalDataParts;

// Set-up, main thread, once: installs every notes, snippets and learn command over the
// app's data folder. `show_notice` puts a learn suggestion's notice on the capsule (any
// thread; nothing while there is no capsule). Answers the parts the commands borrow, which
// the caller keeps for the run.
[[nodiscard]] std::shared_ptr<LocalDataParts> install_local_data_commands(
    framework::App& app, bridge::Dispatcher& dispatcher, settings::SettingsStore& settings, utils::Clock& clock,
    std::function<void(const std::string& notice)> show_notice);

// For the end of a dictation: the text of the snippet whose trigger matches the raw or
// the prepared text, or nothing.
std::optional<std::string> expand_snippet(const LocalDataParts& parts, std::string_view heard,
                                          std::string_view delivered);

// For text delivery, right after it pasted `text` into `destination`: starts learning
// from the user's edits there (when the setting is on). Returns at once.
void after_paste(LocalDataParts& parts, std::string text, std::shared_ptr<learn::Destination> destination);

// For a dictation that starts or is aborted: the watch of an earlier paste stops at its
// next look, so an edit made from now on is not learned from that paste. Any thread.
void end_learn_watch();

}  // namespace commands::local_data
