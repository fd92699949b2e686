/*
 * Connects the stores' commands to the run and shares the parts they hand back. install_local_data
 * passes the dispatcher, settings store and clock down and files the returned parts in the app's
 * state; local_data fetches them from there. The holder type is private to this file, so other
 * code reaches that entry through local_data.
 */
#include "lib/local_data_wiring.hpp"

#include <string>

#include "commands/local_data/install.hpp"
#include "framework/app.hpp"
#include "lib/dictation_wiring.hpp"
#include "lib/startup_services.hpp"
#include "overlay/display.hpp"

namespace lib {

namespace {

struct LocalDataHolder {
  std::shared_ptr<commands::local_data::LocalDataParts> parts;
};

}  // namespace

void install_local_data(framework::App& app, bridge::Dispatcher& dispatcher, utils::Clock& clock) {
  auto parts = commands::local_data::install_local_data_commands(app, dispatcher, settings_store(app), clock,
                                                                 // Before the capsule exists there is nowhere to say
                                                                 // it; the suggestion still waits in the list.
                                                                 [&app](const std::string& notice) {
                                                                   // Looked up at each notice, not at installation, so
                                                                   // a capsule created later is still found.
                                                                   if (auto display = capsule_display(app))
                                                                     display->show_notice(notice);
                                                                 });
  app.state().manage(std::make_shared<LocalDataHolder>(LocalDataHolder{std::move(parts)}));
}

std::shared_ptr<commands::local_data::LocalDataParts> local_data(framework::App& app) {
  auto holder = app.state().try_get<LocalDataHolder>();
  // No holder means installation has not happened yet, and callers must be ready for null.
  return holder ? holder->parts : nullptr;
}

}  // namespace lib
