#pragma once
// The handle every shortcut action receives: the neighbours it calls, the settings, the
// clock, the dictation's state and a way to run work on a thread of its own. Production builds one for the
// whole run; tests build one from fakes of the neighbours.
#include <functional>

#include "settings/app_settings.hpp"
#include "utils/clock.hpp"

namespace actions {

class Capsule;
class Delivery;
class Pipeline;
class RecordingManager;
class Shell;
class Shortcuts;
struct DictationState;

struct Context {
  utils::Clock& clock;
  std::function<settings::AppSettings()> settings;  // a fresh copy per call
  // Runs the job on a thread of its own (start feedback, paste-last, stop sound).
  std::function<void(std::function<void()>)> spawn;
  Shell& shell;
  Shortcuts& shortcuts;
  RecordingManager& recording;
  Pipeline& pipeline;
  Delivery& delivery;
  Capsule& capsule;
  DictationState& state;
};

}  // namespace actions
