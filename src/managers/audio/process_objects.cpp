/*
 * Caches one host answer; call_once orders its write before each unlocked read.
 */
#include "managers/audio/process_objects.hpp"

namespace managers::audio {

bool ProcessObjectsProbe::get(platform::AudioHost& host) {
  std::call_once(once_, [&] { value_ = host.lists_audio_processes(); });
  return value_;
}

}  // namespace managers::audio
