#pragma once
// The app's own window and panel facilities on the test's X display, every window
// serving one page, and an opener that opens nothing.
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/gdk_screens.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/gtk_panels.hpp"
#include "platform/linux/gtk_windows.hpp"
#include "platform/opener.hpp"

namespace test_support {

class NoOpener final : public platform::Opener {
 public:
  platform::PResult<void> open(const std::string&) override { return {}; }
};

struct LinuxPanels {
  explicit LinuxPanels(std::string page) {
    windows.set_asset_provider([page = std::move(page)](std::string_view) -> std::optional<platform::WebAsset> {
      return platform::WebAsset{page, "text/html; charset=utf-8", {}};
    });
  }

  platform::linux_impl::GtkLoop loop;
  platform::linux_impl::GdkScreens screens;
  NoOpener opener;
  platform::linux_impl::GtkWindows windows{std::nullopt, opener, "test"};
  platform::linux_impl::GtkPanels panels{windows, screens};
};

}  // namespace test_support
