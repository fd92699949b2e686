#pragma once
// Floating panels on X11: an undecorated RGBA window kept above the others, on every
// workspace, out of the taskbar and pager, never focused; "ignores mouse" is an empty
// input shape. Levels other than "above", shadows, corner radius and sharing type have no
// X11 counterpart and are only kept. An input region is the X input shape, so clicks outside
// it fall through to the window below. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/floating_panel.hpp"
#include "platform/linux/gdk_screens.hpp"
#include "platform/linux/gtk_windows.hpp"

namespace platform::linux_impl {

class GtkPanels final : public FloatingPanels {
 public:
  // Frames are y-up points; `screens` converts them to and from X coordinates.
  GtkPanels(GtkWindows& windows, const GdkScreens& screens) : windows_(windows), screens_(screens) {}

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

 private:
  struct Panel {
    bool ignores_mouse = false;
    std::optional<std::vector<Rect>> region;
  };
  PResult<_GtkWidget*> panel(const std::string& label) const;

  GtkWindows& windows_;
  const GdkScreens& screens_;
  std::map<std::string, Panel> panels_;
};

}  // namespace platform::linux_impl
