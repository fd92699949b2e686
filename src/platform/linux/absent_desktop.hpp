#pragma once
// The desktop facilities text delivery needs on Linux: accessibility over AT-SPI, the
// workspace and window list from the window manager; the clipboard and the keyboard are
// real (X11) and come from the platform. What cannot be read answers "unknown", never an
// invented success, so delivery copies the text with a notice instead of pasting blindly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/key_synthesizer.hpp"
#include "platform/keyboard_layout.hpp"
#include "platform/linux/atspi_accessibility.hpp"
#include "platform/linux/ewmh_window_list.hpp"
#include "platform/linux/ewmh_workspace.hpp"
#include "platform/pasteboard.hpp"

namespace platform::linux_impl {

struct AbsentDesktop {
  explicit AbsentDesktop(XDesktop& x, AtspiAccessibility::Start when = AtspiAccessibility::Start::Now)
      : workspace(x), windows(x), accessibility(workspace, when) {}
  Desktop facilities(Pasteboard& pasteboard, KeySynthesizer& keys, KeyboardLayout& layout) {
    return Desktop{accessibility, workspace, windows, pasteboard, keys, layout};
  }

  EwmhWorkspace workspace;
  EwmhWindowList windows;
  AtspiAccessibility accessibility;  // after the workspace it reads
};

}  // namespace platform::linux_impl
