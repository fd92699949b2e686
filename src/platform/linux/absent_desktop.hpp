#pragma once
// The desktop facilities text delivery needs, as far as this build can read them on
// Linux: accessibility over AT-SPI, the workspace and window list from the window
// manager; the rest answers "unknown" or refuses, never an invented success, so delivery
// copies the text with a notice instead of pasting blindly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/key_synthesizer.hpp"
#include "platform/keyboard_layout.hpp"
#include "platform/linux/atspi_accessibility.hpp"
#include "platform/linux/ewmh_window_list.hpp"
#include "platform/linux/ewmh_workspace.hpp"
#include "platform/pasteboard.hpp"

namespace platform::linux_impl {

// Refuses every write; reads see an empty pasteboard.
class RefusingPasteboard final : public Pasteboard {
 public:
  std::int64_t change_count() const override { return 0; }
  std::vector<PasteboardItem> items() override { return {}; }
  std::int64_t clear_contents() override { return 0; }
  bool set_string(const std::string&, const std::string&) override { return false; }
  std::int64_t declare_types(const std::vector<std::string>&, std::shared_ptr<PasteboardOwner>) override { return 0; }
  void write_items(const std::vector<PasteboardItem>&) override {}
};

class NoKeySynthesizer final : public KeySynthesizer {
 public:
  PResult<std::unique_ptr<KeyEvents>> create() override {
    return std::unexpected(PlatformError("unsupported", "no key synthesiser on this desktop"));
  }
};

class NoKeyboardLayout final : public KeyboardLayout {
 public:
  PResult<std::u16string> translate(std::uint16_t, bool) const override {
    return std::unexpected(PlatformError(LAYOUT_NO_INPUT_SOURCE));
  }
};

struct AbsentDesktop {
  explicit AbsentDesktop(XDesktop& x) : workspace(x), windows(x), accessibility(workspace) {}
  Desktop facilities() { return Desktop{accessibility, workspace, windows, pasteboard, keys, layout}; }

  EwmhWorkspace workspace;
  EwmhWindowList windows;
  AtspiAccessibility accessibility;  // after the workspace it reads
  RefusingPasteboard pasteboard;
  NoKeySynthesizer keys;
  NoKeyboardLayout layout;
};

}  // namespace platform::linux_impl
