#pragma once
// The one place that picks the platform set: MIRN_PLATFORM = linux (default) or sim.
#include <memory>

#include "platform/facilities.hpp"
#include "utils/error.hpp"

namespace framework {
class App;
}

namespace lib {

class PlatformSet {
 public:
  virtual ~PlatformSet() = default;
  virtual platform::Facilities facilities() = 0;
  // Called once the app is built, before its loop runs (test builds: the sim's control
  // socket).
  virtual void attach(framework::App& app) = 0;
};

// Reads MIRN_LOGIN_LAUNCH ("1" = started by the login item) and removes it from the
// environment. Call before any thread starts.
bool take_login_launch_flag();

// Errors carry the one line process entry prints before exiting with 101.
[[nodiscard]] utils::Result<std::unique_ptr<PlatformSet>> make_platform_set(bool launched_at_login);

}  // namespace lib
