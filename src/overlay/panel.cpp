// The capsule's window: a web view turned into a floating panel that never takes the
// keyboard focus nor activates the app.
#include <optional>

#include "framework/app.hpp"
#include "framework/plugins.hpp"
#include "logging/log.hpp"
#include "overlay/display.hpp"
#include "overlay/geometry.hpp"
#include "overlay/panel_settings.hpp"
#include "overlay/install.hpp"
#include "platform/app_loop.hpp"
#include "platform/floating_panel.hpp"
#include "platform/windows.hpp"

namespace overlay {

namespace {

void configure(platform::FloatingPanels& panels) {
  // A braced list is evaluated from left to right, and a failed setting does not stop those after
  // it. Failures are logged below and the panel is kept.
  platform::PResult<void> steps[] = {
      panels.set_level(LABEL, STATUS_BAR_LEVEL),
      panels.set_has_shadow(LABEL, false),
      panels.set_style_mask(LABEL, BORDERLESS_NONACTIVATING),
      panels.set_collection_behaviour(LABEL, ALL_SPACES_AND_FULL_SCREEN),
      panels.set_corner_radius(LABEL, 0),
      panels.set_clear_background(LABEL),
  };
  for (const auto& step : steps) {
    if (!step) LOG_WARN("capsule panel setting failed: {}", step.error().detail);
  }
}

}  // namespace

bool create_panel(platform::AppLoop& loop, platform::WindowSystem& windows, platform::FloatingPanels& panels,
                  const std::string& title, std::optional<platform::Point> position) {
  // Leaves before the activation policy is touched, so there is nothing to restore.
  if (!position) return false;
  // Creating the window must not activate the app.
  std::optional<platform::ActivationPolicy> remembered;
  // The policy is read and changed on the main thread alone; on another thread remembered stays
  // empty and the window is created under the current policy.
  if (loop.on_main_thread()) {
    remembered = loop.activation_policy();
    (void)loop.set_activation_policy(platform::ActivationPolicy::Prohibited);
  }
  platform::WindowSpec spec;
  spec.label = LABEL;
  spec.path = "src/overlay/index.html";
  spec.title = title;
  spec.size = CREATION_SIZE;
  spec.position = position;
  spec.decorations = false;
  spec.transparent = true;
  spec.focusable = false;
  bool made = false;
  // The panel is made from the window with the same label, so make_panel is tried after create has
  // succeeded. Either failure is logged and leaves made false.
  if (auto created = windows.create(spec); !created) {
    LOG_ERROR("Failed to create recording overlay panel: {}", created.error().detail);
  } else if (auto panel = panels.make_panel(LABEL); !panel) {
    LOG_ERROR("Failed to create recording overlay panel: {}", panel.error().detail);
  } else {
    configure(panels);
    made = true;
  }
  // Reached after success and failure alike, so a failed creation does not leave the app with the
  // Prohibited policy.
  if (remembered) (void)loop.set_activation_policy(*remembered);
  return made;
}

void create_recording_overlay(framework::App& app, std::optional<platform::Point> position) {
  auto& p = app.platform();
  if (!create_panel(p.loop, p.windows, p.panels, app.context().product_name, position)) return;
  // Registered once the panel exists; without the plugin this step is skipped and the panel still
  // stands.
  if (auto* registry = app.plugin<framework::FloatingPanelsPlugin>()) registry->register_panel(LABEL);
}

}  // namespace overlay
