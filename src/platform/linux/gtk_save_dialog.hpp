#pragma once
// The save panel as a GtkFileChooserNative (the portal's dialog where one runs), shown on
// the GTK main loop while the asking thread waits.
#include "platform/save_dialog.hpp"

namespace platform {
class AppLoop;
}

namespace platform::linux_impl {

class GtkWindows;

class GtkSaveDialog final : public SaveDialog {
 public:
  GtkSaveDialog(AppLoop& loop, GtkWindows& windows) : loop_(loop), windows_(windows) {}
  PResult<SaveAnswer> ask(const SaveRequest& request) override;

 private:
  AppLoop& loop_;
  GtkWindows& windows_;
};

}  // namespace platform::linux_impl
