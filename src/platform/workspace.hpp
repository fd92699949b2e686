#pragma once
// The running applications as the window system sees them: the frontmost one, this
// process, and hiding this application so the previous one gets the focus back.
#include <optional>
#include <string>

namespace platform {

struct RunningApp {
  std::string bundle_id;  // empty when the application has none
  int pid = 0;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Any thread; nullopt when there is none or it cannot be read.
  virtual std::optional<RunningApp> frontmost() const = 0;
  virtual int own_pid() const = 0;
  // Main thread.
  virtual void hide_own_app() = 0;
  virtual void unhide_own_app_without_activation() = 0;
};

}  // namespace platform
