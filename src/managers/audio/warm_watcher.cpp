#include "managers/audio/warm_watcher.hpp"

#include "managers/audio/recording_manager.hpp"

namespace managers::audio {

void warm_watcher_loop(AudioRecordingManager& manager, utils::Clock& clock, utils::StopFlag& stop) {
  (void)manager;  // the device and lid checks act on it once audio capture lands
  while (stop.sleep_for(clock, WARM_WATCH_PERIOD)) {
  }
}

}  // namespace managers::audio
