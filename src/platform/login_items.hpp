#pragma once
// The login-item service (start the app at login) and whether this run was started by it.
// Where the service is not available, status, register and unregister work the older
// launch-agent item instead (status Enabled when it is on, else NotRegistered).
#include "platform/platform_error.hpp"

namespace platform {

// The service's own status numbers: 0 not registered, 1 enabled, 2 requires approval
// (switched off by the user), 3 not found.
enum class LoginItemStatus { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

// Any thread.
class LoginItems {
 public:
  virtual ~LoginItems() = default;
  virtual bool service_available() const = 0;
  [[nodiscard]] virtual PResult<LoginItemStatus> status() const = 0;
  [[nodiscard]] virtual PResult<void> register_app() = 0;
  [[nodiscard]] virtual PResult<void> unregister_app() = 0;
  // Opens the system's Login Items settings. The detail of a failure is the text the
  // page shows.
  [[nodiscard]] virtual PResult<void> open_settings() = 0;
  // True when this process was started by the login-item service (read once at start).
  virtual bool launched_at_login() const = 0;
};

}  // namespace platform
