/*
 * Maps the activity and flags to a file path. The branch order sets the priority: Idle with both
 * warning and pet_flag gives "resources/tray_idle_warning.png".
 */
#include "tray/tray_model.hpp"

namespace tray {

std::string icon_path(TrayActivity activity, bool warning, bool pet_flag, bool dark) {
  std::string name = "tray_idle";
  if (activity == TrayActivity::Recording) {
    name = "tray_recording";
  } else if (activity == TrayActivity::Transcribing) {
    name = "tray_transcribing";
  } else if (warning) {
    name = "tray_idle_warning";
  } else if (pet_flag) {
    name = "tray_flag";
  }
  return "resources/" + name + (dark ? "_dark" : "") + ".png";
}

}  // namespace tray
