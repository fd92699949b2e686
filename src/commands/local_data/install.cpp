/*
 * Ties the notes, snippets and learning stores to the running app. One shared object holds their
 * dependencies, the installed commands borrow from it, and the dictation functions at the end work
 * on that same object. The data folder and the learning switch are reached through callbacks, so
 * they are looked up when needed instead of being fixed at set-up.
 */
#include "commands/local_data/install.hpp"

#include <memory>

#include "framework/app.hpp"
#include "learn/commands.hpp"
#include "notes/commands.hpp"
#include "platform/paths.hpp"
#include "settings/store.hpp"
#include "snippets/commands.hpp"
#include "utils/threads.hpp"

namespace commands::local_data {

struct LocalDataParts {
  // The callbacks capture the app and the settings by reference, so both must outlive every use of
  // these parts.
  LocalDataParts(framework::App& app, settings::SettingsStore& settings, utils::Clock& clock,
                 std::function<void(const std::string&)> show_notice)
      : notes{[&app] { return platform::app_data_dir(app.platform().paths); }, clock, nullptr},
        snippets{[&app] { return platform::app_data_dir(app.platform().paths); }, clock},
        learn(std::make_shared<learn::LearnDeps>(learn::LearnDeps{
            [&app] { return platform::app_data_dir(app.platform().paths); },
            clock,
            [&settings] { return settings.get_settings().learn_from_edits; },
            [&settings](bool on) {
              return settings.apply_change([on](settings::AppSettings& s) { s.learn_from_edits = on; });
            },
            std::move(show_notice),
        })) {}
  notes::NotesDeps notes;
  snippets::SnippetsDeps snippets;
  // Shared with every running watcher, which may outlive a command.
  std::shared_ptr<const learn::LearnDeps> learn;
  // Declared last and therefore destroyed first, before the dependencies the watchers read.
  utils::ThreadSet watchers;
};

std::shared_ptr<LocalDataParts> install_local_data_commands(
    framework::App& app, bridge::Dispatcher& dispatcher, settings::SettingsStore& settings, utils::Clock& clock,
    std::function<void(const std::string& notice)> show_notice) {
  auto parts = std::make_shared<LocalDataParts>(app, settings, clock, std::move(show_notice));
  // Watchers read the field and the stores through parts that end with the app.
  app.add_exit_hook([weak = std::weak_ptr<LocalDataParts>(parts)] {
    // The signal comes before the join; without it, the join could wait for a watch to run its
    // full course.
    learn::end_watchers();
    if (auto held = weak.lock()) held->watchers.join_all();
  });
  // The installers receive references into the parts, which is why the caller must keep the
  // returned pointer.
  notes::install_notes_commands(dispatcher, parts->notes);
  snippets::install_snippets_commands(dispatcher, parts->snippets);
  learn::install_learn_commands(dispatcher, *parts->learn);
  return parts;
}

std::optional<std::string> expand_snippet(const LocalDataParts& parts, std::string_view heard,
                                          std::string_view delivered) {
  return snippets::expand(parts.snippets, heard, delivered);
}

void after_paste(LocalDataParts& parts, std::string text, std::shared_ptr<learn::Destination> destination) {
  // The watcher set goes along so that the exit hook can join what is started here.
  learn::after_paste(parts.learn, std::move(text), std::move(destination), parts.watchers);
}

void end_learn_watch() {
  learn::end_watchers();
}

}  // namespace commands::local_data
