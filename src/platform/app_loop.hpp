#pragma once
// The main-thread event loop: run events, closures posted from other threads, the
// activation policy (Dock presence) and the exit status.
#include <functional>

#include "platform/platform_error.hpp"

namespace platform {

enum class RunEvent { Ready, Exit, Reopen };

// Numbers as the window system defines them.
enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

class AppLoop {
 public:
  using RunHandler = std::function<void(RunEvent)>;
  virtual ~AppLoop() = default;

  // Main thread. Delivers Ready once, then posted closures and Reopen, and Exit last;
  // returns the exit status once the loop has ended.
  virtual int run(RunHandler handler) = 0;
  // Any thread. Queues the closure for the main loop, or runs it at once when called on
  // the main thread. Fails when the loop has ended.
  [[nodiscard]] virtual PResult<void> post(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;
  // Any thread. Delivers Exit on the main loop, then ends it with this status.
  virtual void request_exit(int status) = 0;
  // Main thread.
  [[nodiscard]] virtual PResult<void> set_activation_policy(ActivationPolicy policy) = 0;
  virtual ActivationPolicy activation_policy() const = 0;
};

}  // namespace platform
