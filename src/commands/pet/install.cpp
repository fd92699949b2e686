/*
 * Connects the roaming pet to the running app in two parts. start_pet creates the window, fills
 * the thread's dependencies with callbacks into the app, and then starts the thread;
 * install_pet_commands registers the page commands over the same pet. The display, the garden and
 * the coordinator are looked up at each use, because any of them may not exist yet when the
 * callbacks are made.
 */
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

// Must match the label the main window is registered under, since hiding it and sending it events
// both go by this name.
constexpr const char* MAIN_LABEL = "main";

// Holds the garden by shared pointer so that the deps referenced by the awaited request stay alive
// while it is suspended.
runtime::Task<void> refresh_level(std::shared_ptr<GardenDeps> garden) {
  // Its success reaches the pet through the garden's own level notice; a failure ends here.
  auto answer = co_await get_pet_companion(*garden);
  (void)answer;
}

std::vector<roam::place::Screen> read_screens(const platform::Screens& screens) {
  std::vector<roam::place::Screen> out;
  for (const platform::Monitor& m : screens.monitors()) {
    // The fields are filled by position: full frame, work area, top inset. A frame at 0, 0 of 1440
    // by 900 becomes {0, 0, 1440, 900}; swapping the two rectangles would still compile.
    out.push_back({{m.frame.origin.x, m.frame.origin.y, m.frame.size.width, m.frame.size.height},
                   {m.work_area.origin.x, m.work_area.origin.y, m.work_area.size.width, m.work_area.size.height},
                   m.top_inset});
  }
  return out;
}

// An unset variable gives nothing, while one set to an empty text gives an empty string. The value
// is copied at once because a later change to the environment may invalidate the pointer.
std::optional<std::string> home_variable() {
  const char* home = std::getenv("HOME");
  if (!home) return std::nullopt;
  return std::string(home);
}

// The summon's window work over the capsule's stage and panel.
roam::summon::OverlayWindows overlay_windows(framework::App& app,
                                             std::function<std::shared_ptr<overlay::Display>()> display_of) {
  auto& p = app.platform();
  return {
      .pet_on_stage =
          [display_of = std::move(display_of)] {
            auto display = display_of();
            if (!display) return false;
            // Both flags are read under one lock, so they describe the same moment. The lock is
            // declared after the display and is released before that reference is dropped.
            std::lock_guard lock(display->stage().mutex);
            const overlay::StageFlags& flags = display->stage().flags;
            // A visible pet does not count as on stage while the capsule is showing: true and true
            // gives false.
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

// Makes a callback that looks the coordinator up at each call and does nothing when there is none.
// The pointer found is held until fn returns, so the coordinator cannot go away in the middle of
// it.
template <typename Fn>
std::function<void()> with_coordinator(
    std::function<std::shared_ptr<transcription_coordinator::TranscriptionCoordinator>()> find, Fn fn) {
  return [find = std::move(find), fn] {
    if (auto coordinator = find()) fn(*coordinator);
  };
}

}  // namespace

StartedPet start_pet(framework::App& app, roam::Pet& pet, AppPetDeps& deps, utils::Clock& clock) {
  auto& p = app.platform();
  // The window has to exist before the thread starts, because the frame and mouse callbacks set
  // below capture it.
  auto window = roam::mac::PetWindow::create(roam::mac::WindowDeps{
      .pet = pet,
      .clock = clock,
      .windows = p.windows,
      .panels = p.panels,
      .timers = p.pet.timers,
      .mouse = p.pet.mouse,
      .stage = [display_of = deps.display]() -> overlay::Stage* {
        auto display = display_of();
        return display ? &display->stage() : nullptr;
      },
      .settings = [&store = deps.store] { return store.get_settings(); },
      .emit_to_overlay = [&app](const std::string& name,
                                const std::string& payload) { (void)app.emit_to(overlay::LABEL, name, payload); },
  });
  // The platform supplies the base set, and the assignments that follow add what only the running
  // app knows.
  roam::PetDeps pet_deps = roam::platform_pet_deps(pet, clock, p, deps.telemetry, deps.store);
  pet_deps.data_dir = platform::app_data_dir(p.paths);
  pet_deps.previous_run_unclean = deps.telemetry.previous_run_unclean();
  pet_deps.home = home_variable();
  // Lets the pet thread hand work to the main thread without knowing the app.
  pet_deps.run_on_main = [&app](std::function<void()> fn) { app.run_on_main(std::move(fn)); };
  pet_deps.emit_to_main = [&app](const std::string& event, const std::string& payload) {
    (void)app.emit_to(MAIN_LABEL, event, payload);
  };
  pet_deps.tray_sync = deps.tray_sync;
  pet_deps.read_screens = [&screens = p.screens] { return read_screens(screens); };
  // Without a garden no request is made. Otherwise the fetch is spawned and this returns at once;
  // the level comes back later through the garden's tell_level.
  pet_deps.fetch_level = [garden_of = deps.garden, &rt = deps.runtime] {
    if (auto garden = garden_of()) runtime::spawn(rt, refresh_level(garden), "pet-level");
  };
  // This callback and the next share ownership of the window, so it lives at least as long as they
  // do.
  pet_deps.apply_frame = [window](const roam::PetFrame& frame) { window->apply_frame(frame); };
  pet_deps.install_mouse_monitor = [window] { window->install_mouse_monitor(); };
  // The dependencies are moved into the thread here, so every field must be set before this line.
  return StartedPet{roam::PetThread::start(std::move(pet_deps)), window};
}

std::shared_ptr<RoamCommandDeps> install_pet_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                      roam::Pet& pet, AppPetDeps& deps) {
  using Coordinator = transcription_coordinator::TranscriptionCoordinator;
  settings::SettingsStore& store = deps.store;
  install_pet_status_command(dispatcher, pet);
  // Lives on the heap because the commands keep using it after this function returns; the caller's
  // pointer is what keeps it there.
  auto command_deps = std::make_shared<RoamCommandDeps>(RoamCommandDeps{
      .rt = deps.runtime,
      .gestures =
          {
              .pet = pet,
              .clock = deps.clock,
              .settings = store,
              .stop_dictation = with_coordinator(deps.coordinator, [](Coordinator& c) { c.force_stop(); }),
              .start_dictation = with_coordinator(deps.coordinator, [](Coordinator& c) { c.start_from_widget(); }),
              .navigate = deps.navigate,
          },
      .summon =
          {
              .pet = pet,
              .clock = deps.clock,
              .settings = store,
              .run_on_main =
                  [&app](std::function<void()> fn) { return app.platform().loop.post(std::move(fn)).has_value(); },
              .windows = overlay_windows(app, deps.display),
          },
      .shape_panel =
          [&panels = app.platform().panels, display_of = deps.display](std::vector<platform::Rect> region) {
            // The display is held for the whole call so that the stage pointer stays valid while
            // the panel is shaped. Without a display, the region is still passed on with a null
            // stage.
            auto display = display_of();
            roam::mac::shape_pet_panel(panels, display ? &display->stage() : nullptr, std::move(region));
          },
  });
  install_roam_commands(dispatcher, *command_deps);
  return command_deps;
}

}  // namespace commands::pet
