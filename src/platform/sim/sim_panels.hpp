/*
 * Declares the per-label panel state and the class that edits it. State enters through make_panel,
 * which reads the windows and screens, and is then changed by the setters through one private
 * helper. One mutex guards the whole map, and the recorder, windows and screens are borrowed, so
 * they must outlive the panels.
 */
#pragma once
// Simulated floating panels: every operation is recorded and kept as state per label.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/floating_panel.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_screens.hpp"
#include "platform/sim/sim_windows.hpp"

namespace platform::sim {

struct SimPanelState {
  int level = 0;
  bool has_shadow = true;
  std::uint64_t style_mask = 0;
  std::uint64_t collection_behaviour = 0;
  // Stays at -1 until set_corner_radius runs, which tells a radius of 0 from one never set.
  double corner_radius = -1;
  bool clear_background = false;
  bool ignores_mouse = false;
  // nullopt stands for the whole panel; an empty vector is a region without rectangles.
  std::optional<std::vector<Rect>> input_region;
  SharingType sharing = SharingType::ReadOnly;
  Rect frame;
  // Starts as the window's visibility when the panel is made, then follows order_in and order_out
  // only.
  bool ordered_in = false;
};

class SimPanels final : public FloatingPanels {
 public:
  // Frames are y-up points; a window created at a top-left position starts at the frame the
  // screens' main display gives that position.
  SimPanels(Recorder& recorder, const SimWindows& windows, const SimScreens& screens)
      : recorder_(recorder), windows_(windows), screens_(screens) {}

  PResult<void> make_panel(const std::string& label) override;
  PResult<void> set_level(const std::string& label, int level) override;
  PResult<void> set_has_shadow(const std::string& label, bool shadow) override;
  PResult<void> set_style_mask(const std::string& label, std::uint64_t mask) override;
  PResult<void> set_collection_behaviour(const std::string& label, std::uint64_t behaviour) override;
  PResult<void> set_corner_radius(const std::string& label, double radius) override;
  PResult<void> set_clear_background(const std::string& label) override;
  PResult<void> set_ignores_mouse(const std::string& label, bool ignores) override;
  PResult<void> set_input_region(const std::string& label, std::optional<std::vector<Rect>> region) override;
  PResult<void> set_sharing_type(const std::string& label, SharingType type) override;
  PResult<Rect> frame(const std::string& label) const override;
  PResult<void> set_frame(const std::string& label, Rect frame) override;
  PResult<void> order_in(const std::string& label) override;
  PResult<void> order_out(const std::string& label) override;
  PResult<bool> is_visible(const std::string& label) const override;
  PResult<void> set_origin(const std::string& label, Point origin) override;

  // A copy of the panel's state, or nullopt for an unknown label; not recorded.
  std::optional<SimPanelState> state(const std::string& label) const;

 private:
  // Records op, then applies fn to the panel under the lock. Returns the recorder's error or
  // NOT_FOUND without calling fn.
  PResult<void> change(const std::string& op, const std::string& label, const std::string& value,
                       const std::function<void(SimPanelState&)>& fn);

  Recorder& recorder_;
  const SimWindows& windows_;
  const SimScreens& screens_;
  mutable std::mutex mutex_;
  // Guarded by mutex_. Entries are added by make_panel and never removed.
  std::map<std::string, SimPanelState> panels_;
};

}  // namespace platform::sim
