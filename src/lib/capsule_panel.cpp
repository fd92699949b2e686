/*
 * Builds the recording capsule: a small undecorated, transparent window that is turned into a
 * floating panel and then styled. The position comes first, because without one nothing is
 * created. Window, panel and styling follow in that order, each step depending on the one before,
 * while the app's activation policy is held back around them and restored at the end.
 */
#include "lib/capsule_panel.hpp"

#include <optional>

#include "framework/app.hpp"
#include "framework/plugins.hpp"
#include "lib/main_window.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/floating_panel.hpp"
#include "platform/windows.hpp"

namespace lib {

namespace {

// Used both to work out the position and to create the window, so the two always agree.
constexpr platform::Size CAPSULE_SIZE{333, 65};
constexpr int STATUS_BAR_LEVEL = 25;
constexpr std::uint64_t BORDERLESS_NONACTIVATING = 128;
constexpr std::uint64_t ALL_SPACES_AND_FULL_SCREEN = 257;

// The calls run in order while the array is being built, before a result is looked at. One failed
// setting therefore does not keep the later ones from being applied; it is logged as a warning.
void configure(platform::FloatingPanels& panels, const std::string& label) {
  platform::PResult<void> steps[] = {
      panels.set_level(label, STATUS_BAR_LEVEL),
      panels.set_has_shadow(label, false),
      panels.set_style_mask(label, BORDERLESS_NONACTIVATING),
      panels.set_collection_behaviour(label, ALL_SPACES_AND_FULL_SCREEN),
      panels.set_corner_radius(label, 0),
      panels.set_clear_background(label),
  };
  for (const auto& step : steps) {
    if (!step) LOG_WARN("capsule panel setting failed: {}", step.error().detail);
  }
}

}  // namespace

void create_recording_overlay(framework::App& app) {
  auto position = startup_services(app).overlay->overlay_position(app, CAPSULE_SIZE);
  if (!position) return;
  auto& loop = app.platform().loop;
  // Creating the window must not activate the app.
  std::optional<platform::ActivationPolicy> remembered;
  // Off the main thread the policy is left alone; remembered then stays empty and the restore at
  // the end is skipped.
  if (loop.on_main_thread()) {
    remembered = loop.activation_policy();
    (void)loop.set_activation_policy(platform::ActivationPolicy::Prohibited);
  }
  platform::WindowSpec spec;
  spec.label = OVERLAY_LABEL;
  spec.path = "src/overlay/index.html";
  spec.title = app.context().product_name;
  spec.size = CAPSULE_SIZE;
  spec.position = position;
  spec.decorations = false;
  spec.transparent = true;
  spec.focusable = false;
  // Failures are logged and fall through instead of returning, so the policy set above is still
  // put back.
  if (auto created = app.platform().windows.create(spec); !created) {
    LOG_ERROR("Failed to create recording overlay panel: {}", created.error().detail);
  } else if (auto panel = app.platform().panels.make_panel(OVERLAY_LABEL); !panel) {
    LOG_ERROR("Failed to create recording overlay panel: {}", panel.error().detail);
  } else {
    // The plugin may be absent; the panel is then left unregistered but still styled.
    if (auto* registry = app.plugin<framework::FloatingPanelsPlugin>()) registry->register_panel(OVERLAY_LABEL);
    configure(app.platform().panels, OVERLAY_LABEL);
  }
  if (remembered) (void)loop.set_activation_policy(*remembered);
}

}  // namespace lib
