#pragma once
// What the dictation actions need of text delivery: the destination probe started with
// each dictation, and a delayed paste of a text into the frontmost application.
#include <memory>
#include <string>

namespace delivery {
// Where the dictation's text goes; filled by delivery's probe, opaque to the actions.
struct CapturedDestination;
}  // namespace delivery

namespace actions {

// A running destination probe; the stop task waits for it before reading the destination.
class DestinationProbe {
 public:
  virtual ~DestinationProbe() = default;
};

class Delivery {
 public:
  virtual ~Delivery() = default;
  // An empty destination for a new dictation.
  virtual std::shared_ptr<delivery::CapturedDestination> new_destination() = 0;
  // Starts capturing the focused element into `destination` on the blocking pool.
  virtual std::shared_ptr<DestinationProbe> start_probe(std::shared_ptr<delivery::CapturedDestination> destination) = 0;
  // Pastes the text into the frontmost application shortly afterwards, on its own thread.
  virtual void paste_soon(std::string text) = 0;
};

}  // namespace actions
