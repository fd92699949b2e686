#pragma once
// The Google sign-in commands of the account page: google_sign_in (browser, loopback
// redirect, verification, adoption of the account) and google_cancel.
#include <functional>
#include <string_view>

#include "utils/error.hpp"

namespace api {
class Api;
}
namespace bridge {
class Dispatcher;
}
namespace platform {
class Opener;
}
namespace runtime {
class Runtime;
}
namespace utils {
class Clock;
}

namespace commands::account {

// Shown when the system's browser cannot be opened on the sign-in address.
inline constexpr std::string_view BROWSER_FAILED = "เปิดเบราว์เซอร์ไม่ได้ ลองใหม่";
inline constexpr std::string_view GOOGLE_CODE_EVENT = "google-code";

struct GoogleCommandDeps {
  runtime::Runtime& rt;
  // The run's web-service client, built on first use.
  std::function<api::Api&()> api;
  platform::Opener& opener;
  // Brings the main window to the front; called from a runtime thread.
  std::function<void()> show_main_window;
  // Emits an event with a JSON payload to every window; any thread.
  std::function<utils::Result<void>(std::string_view event, std::string_view payload_json)> emit;
  // The loopback wait's polls and its deadline (a monotonic clock).
  utils::Clock& clock;
};

// Registers google_sign_in and google_cancel; `deps` must outlive the dispatcher.
void install_google_handlers(bridge::Dispatcher& dispatcher, const GoogleCommandDeps& deps);

}  // namespace commands::account
