#pragma once
// The pet's side of the floating panel `recording_overlay`, which it borrows from the
// capsule while the capsule is hidden. Frames composed by the pet thread arrive here on
// the main thread: the panel is claimed, sized, moved, shown or hidden, the page gets the
// render record, and a walk moves the window one step per timer tick. The mouse look
// turns a standing pet towards the side where the user clicks. Every call: main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "roam/frames.hpp"
#include "settings/app_settings.hpp"
#include "utils/clock.hpp"

namespace overlay {
struct Stage;
}
namespace platform {
class WindowSystem;
class FloatingPanels;
class MainLoopTimers;
class MouseMonitor;
struct MousePress;
}  // namespace platform

namespace roam {
class Pet;
}

namespace roam::mac {

// Pet level and collection behaviour while the pet owns the panel: above normal windows,
// on every space, stationary, out of the window cycle.
inline constexpr int PET_LEVEL = 19;
inline constexpr std::uint64_t PET_BEHAVIOUR = 81;
inline constexpr std::chrono::milliseconds WALK_TOLERANCE{10};
inline constexpr std::uint64_t LOOK_EVERY_MS = 700;

struct WindowDeps {
  Pet& pet;
  utils::Clock& clock;
  platform::WindowSystem& windows;
  platform::FloatingPanels& panels;
  platform::MainLoopTimers& timers;
  platform::MouseMonitor& mouse;
  // The capsule's stage; null before the capsule's display control exists.
  std::function<overlay::Stage*()> stage;
  std::function<settings::AppSettings()> settings;
  // Sends an event to the overlay page; failures are dropped.
  std::function<void(const std::string& name, const std::string& payload)> emit_to_overlay;
};

// The page's report of where it draws the pet (and the bubble): the panel takes clicks only
// there, and only while the pet has the panel; the capsule's show gives it the whole window
// back.
void shape_pet_panel(platform::FloatingPanels& panels, overlay::Stage* stage, std::vector<platform::Rect> region);

class PetWindow : public std::enable_shared_from_this<PetWindow> {
 public:
  static std::shared_ptr<PetWindow> create(WindowDeps deps);

  void apply_frame(const PetFrame& frame);
  // Stops a running walk; the window stays where it is.
  void stop_walk_timer();
  // Installs the global mouse monitor once per process (a failed attempt is retried).
  void install_mouse_monitor();
  void on_mouse_down(const platform::MousePress& press);

 private:
  explicit PetWindow(WindowDeps deps) : deps_(std::move(deps)) {}
  bool busy() const;
  bool walk_tick(const PetWalk& walk, std::optional<std::uint32_t>& last);

  WindowDeps deps_;
  std::atomic<bool> mouse_installed_{false};  // MOUSE_MONITOR_INSTALLED
  std::uint64_t look_gate_ms_ = 0;            // LOOK_GATE_MS
  std::optional<platform::Subscription> monitor_;
};

}  // namespace roam::mac
