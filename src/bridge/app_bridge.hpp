#pragma once
// The dispatch and the events plugged into the application framework.
#include "bridge/events.hpp"
#include "framework/invoke.hpp"

namespace framework {
class App;
}

namespace bridge {

class Dispatcher;

// The framework's invoke handler: every page invoke goes to the dispatch. The
// dispatcher must outlive the app's main loop.
framework::InvokeHandler invoke_handler(const Dispatcher& dispatcher);

// Emits through the app's web views. Any thread.
class AppEvents final : public EventSink {
 public:
  explicit AppEvents(framework::App& app) : app_(app) {}
  utils::Result<void> emit(const std::string& name, const std::string& payload_json) override;
  utils::Result<void> emit_to(const std::string& label, const std::string& name,
                              const std::string& payload_json) override;

 private:
  framework::App& app_;
};

}  // namespace bridge
