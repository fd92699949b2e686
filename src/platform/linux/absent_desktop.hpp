#pragma once
// The desktop facilities text delivery needs that this build cannot read on Linux yet.
// Every answer is "unknown" or a refusal, never an invented success, so delivery copies
// the text with a notice instead of pasting blindly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/accessibility.hpp"
#include "platform/desktop.hpp"
#include "platform/key_synthesizer.hpp"
#include "platform/keyboard_layout.hpp"
#include "platform/pasteboard.hpp"
#include "platform/window_list.hpp"
#include "platform/workspace.hpp"

namespace platform::linux_impl {

// Trusted (as the fixed permissions say), but no element is ever reported focused.
class NoFocusAccessibility final : public Accessibility {
 public:
  bool trusted() const override { return true; }
  AxElement system_wide() override { return AxElement{1}; }
  AxElement application(int) override { return {}; }
  void set_messaging_timeout(AxElement, double) override {}
  AxResult<AxValue> attribute(AxElement, const std::string&) override { return std::unexpected(AxError::NoValue); }
  AxResult<bool> is_settable(AxElement, const std::string&) override { return std::unexpected(AxError::NoValue); }
  AxResult<void> set_bool(AxElement, const std::string&, bool) override {
    return std::unexpected(AxError::NotImplemented);
  }
  AxResult<int> pid(AxElement) override { return std::unexpected(AxError::NotImplemented); }
};

class UnknownWorkspace final : public Workspace {
 public:
  std::optional<RunningApp> frontmost() const override { return std::nullopt; }
  int own_pid() const override { return static_cast<int>(::getpid()); }
  void hide_own_app() override {}
  void unhide_own_app_without_activation() override {}
};

class UnreadableWindowList final : public WindowList {
 public:
  std::optional<std::vector<WindowInfo>> on_screen_windows() const override { return std::nullopt; }
  std::vector<double> display_tops() const override { return {}; }
};

// The clipboard and the keyboard are real (X11); they come from the platform.
struct AbsentDesktop {
  Desktop facilities(Pasteboard& pasteboard, KeySynthesizer& keys, KeyboardLayout& layout) {
    return Desktop{accessibility, workspace, windows, pasteboard, keys, layout};
  }

  NoFocusAccessibility accessibility;
  UnknownWorkspace workspace;
  UnreadableWindowList windows;
};

}  // namespace platform::linux_impl
