#pragma once
// Whether the audio server can list the processes that capture audio, asked once per run
// (the run's HAS_PROCESS_OBJECTS). The pet's call detection reads it to watch each
// process's input rather than only whether a device runs at all.
#include <mutex>

#include "platform/audio_host.hpp"

namespace managers::audio {

class ProcessObjectsProbe {
 public:
  // The first caller asks the host; concurrent first callers wait for that one answer,
  // and every later call answers it again without asking (any host).
  bool get(platform::AudioHost& host);

 private:
  std::once_flag once_;
  bool value_ = false;
};

}  // namespace managers::audio
