#include "commands/pet/install.hpp"

#include <cstdlib>

#include "commands/pet/garden_commands.hpp"
#include "commands/pet/roam_commands.hpp"
#include "commands/pet/status_command.hpp"
#include "framework/app.hpp"
#include "overlay/display.hpp"
#include "overlay/install.hpp"
#include "platform/floating_panel.hpp"
#include "platform/paths.hpp"
#include "platform/screens.hpp"
#include "platform/windows.hpp"
#include "roam/mac/window.hpp"
#include "roam/pet.hpp"
#include "roam/thread.hpp"
#include "runtime/async.hpp"
#include "settings/store.hpp"
#include "telemetry/buffer.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace commands::pet {

namespace {

constexpr const char* MAIN_LABEL = "main";

// What create_pet was given, for the thread and the commands.
struct AppPetParts {
  AppPetDeps deps;
};

runtime::Task<void> refresh_level(std::shared_ptr<GardenDeps> garden) {
  // Its success reaches the pet through the garden's own level notice; a failure ends here.
  auto answer = co_await get_pet_companion(*garden);
  (void)answer;
}

std::vector<roam::place::Screen> read_screens(const platform::Screens& screens) {
  std::vector<roam::place::Screen> out;
  for (const platform::Monitor& m : screens.monitors()) {
    out.push_back({{m.frame.origin.x, m.frame.origin.y, m.frame.size.width, m.frame.size.height},
                   {m.work_area.origin.x, m.work_area.origin.y, m.work_area.size.width, m.work_area.size.height},
                   m.top_inset});
  }
  return out;
}

std::optional<std::string> home_variable() {
  const char* home = std::getenv("HOME");
  if (!home) return std::nullopt;
  return std::string(home);
}

// The summon's window work over the capsule's stage and panel.
roam::summon::OverlayWindows overlay_windows(framework::App& app) {
  auto& p = app.platform();
  return {
      .pet_on_stage =
          [&app] {
            auto display = overlay::display_of(app);
            if (!display) return false;
            std::lock_guard lock(display->stage().mutex);
            const overlay::StageFlags& flags = display->stage().flags;
            return flags.pet_visible && !flags.capsule_showing;
          },
      .overlay_visible = [&p] { return p.panels.is_visible(overlay::LABEL).value_or(false); },
      .hide_main = [&p] { return p.windows.exists(MAIN_LABEL) && p.windows.hide(MAIN_LABEL).has_value(); },
      .probe =
          [&app](std::uint64_t generation) {
            // A probe that cannot be sent is asked again on the next attempt.
            (void)app.emit_to(overlay::LABEL, std::string(roam::summon::PROBE_EVENT), std::to_string(generation));
          },
  };
}

template <typename Fn>
std::function<void()> with_coordinator(framework::App& app, Fn fn) {
  return [&app, fn] {
    if (auto coordinator = app.state().try_get<transcription_coordinator::TranscriptionCoordinator>()) fn(*coordinator);
  };
}

}  // namespace

std::shared_ptr<roam::Pet> create_pet(framework::App& app, utils::Clock::Instant start, AppPetDeps deps) {
  auto pet = std::make_shared<roam::Pet>(start);
  app.state().manage(pet);
  app.state().manage(std::make_shared<AppPetParts>(AppPetParts{std::move(deps)}));
  return pet;
}

std::shared_ptr<roam::Pet> pet_of(framework::App& app) {
  return app.state().try_get<roam::Pet>();
}

std::unique_ptr<roam::PetThread> start_pet(framework::App& app) {
  auto registered = pet_of(app);
  auto parts = app.state().try_get<AppPetParts>();
  if (!registered || !parts) return nullptr;
  roam::Pet& pet = *registered;
  AppPetDeps& deps = parts->deps;
  auto& p = app.platform();
  auto own = app.state().try_get<PetClock>();
  utils::Clock& clock = own ? *own->clock : deps.clock;
  auto window = roam::mac::PetWindow::create(roam::mac::WindowDeps{
      .pet = pet,
      .clock = clock,
      .windows = p.windows,
      .panels = p.panels,
      .timers = p.pet.timers,
      .mouse = p.pet.mouse,
      .stage = [&app]() -> overlay::Stage* {
        auto display = overlay::display_of(app);
        return display ? &display->stage() : nullptr;
      },
      .settings = [&store = deps.store] { return store.get_settings(); },
      .emit_to_overlay = [&app](const std::string& name,
                                const std::string& payload) { (void)app.emit_to(overlay::LABEL, name, payload); },
  });
  app.state().manage(window);
  roam::PetDeps pet_deps = roam::platform_pet_deps(pet, clock, p, deps.telemetry, deps.store);
  pet_deps.data_dir = platform::app_data_dir(p.paths);
  pet_deps.previous_run_unclean = deps.telemetry.previous_run_unclean();
  pet_deps.home = home_variable();
  pet_deps.run_on_main = [&app](std::function<void()> fn) { app.run_on_main(std::move(fn)); };
  pet_deps.emit_to_main = [&app](const std::string& event, const std::string& payload) {
    (void)app.emit_to(MAIN_LABEL, event, payload);
  };
  pet_deps.tray_sync = deps.tray_sync;
  pet_deps.read_screens = [&screens = p.screens] { return read_screens(screens); };
  pet_deps.fetch_level = [&app, &rt = deps.runtime] {
    if (auto garden = app.state().try_get<GardenDeps>()) {
      runtime::spawn(rt, refresh_level(garden), "pet-level");
    }
  };
  pet_deps.apply_frame = [window](const roam::PetFrame& frame) { window->apply_frame(frame); };
  pet_deps.install_mouse_monitor = [window] { window->install_mouse_monitor(); };
  return roam::PetThread::start(std::move(pet_deps));
}

void install_pet_commands(framework::App& app, bridge::Dispatcher& dispatcher) {
  using Coordinator = transcription_coordinator::TranscriptionCoordinator;
  auto registered = pet_of(app);
  auto parts = app.state().try_get<AppPetParts>();
  if (!registered || !parts) return;
  roam::Pet& pet = *registered;
  AppPetDeps& deps = parts->deps;
  settings::SettingsStore& store = deps.store;
  install_pet_status_command(dispatcher, pet);
  auto
      command_deps =
          std::make_shared<RoamCommandDeps>(
              RoamCommandDeps{
                  .rt = deps.runtime,
                  .gestures =
                      {
                          .pet = pet,
                          .clock = deps.clock,
                          .settings = store,
                          .stop_dictation = with_coordinator(app, [](Coordinator& c) { c.force_stop(); }),
                          .start_dictation = with_coordinator(app, [](Coordinator& c) { c.start_from_widget(); }),
                          .navigate = deps.navigate,
                      },
                  .summon =
                      {
                          .pet = pet,
                          .clock = deps.clock,
                          .settings = store,
                          .run_on_main =
                              [&app](std::function<void()> fn) {
                                app.run_on_main(std::move(fn));
                                return true;
                              },
                          .windows = overlay_windows(app),
                      },
              });
  app.state().manage(command_deps);
  install_roam_commands(dispatcher, *command_deps);
}

}  // namespace commands::pet
