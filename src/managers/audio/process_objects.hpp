#pragma once
// Whether the audio server can list the processes that capture audio, asked once per
// process. The pet's call detection reads it to watch each process's input rather than
// only whether a device runs at all.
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

// The process's probe; tests make their own.
extern ProcessObjectsProbe HAS_PROCESS_OBJECTS;

}  // namespace managers::audio
