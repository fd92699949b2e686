#pragma once
// Whether other processes use a microphone or a camera, and notice of changes.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/subscription.hpp"

namespace platform {

// Any thread unless said otherwise.
class AvActivity {
 public:
  virtual ~AvActivity() = default;
  // The system names the process behind each recording, so this application's own open
  // microphone can be told apart from another's. Fixed for the life of the process.
  virtual bool process_list_supported() const = 0;
  // With a process list: another process records from a microphone. Without: any input
  // device runs, this application's own stream included. Failing reads count as no.
  virtual bool mic_in_use() const = 0;
  // The cameras; empty when they cannot be listed.
  virtual std::vector<std::uint32_t> camera_devices() const = 0;
  // The camera is running for some process; a failing read is no.
  virtual bool camera_in_use(std::uint32_t device) const = 0;

  struct Listener {
    std::function<void()> list_changed;     // devices or processes came or went
    std::function<void()> running_changed;  // a watched one started or stopped
  };
  // Watches the devices and processes there are now; called again, it adds only the
  // ones not yet watched. The callbacks run on a thread of the audio system and must only
  // post. Returns once the watch is in effect; dropping the subscription removes every
  // watch this call added.
  virtual Subscription watch(Listener listener) = 0;
};

}  // namespace platform
