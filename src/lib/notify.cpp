// Notification failures are filed under the shared utilities, wherever the caller lives.
#undef MIRN_LOG_TARGET
#define MIRN_LOG_TARGET "mirn_app_lib::utils"
#include "lib/notify.hpp"

#include "framework/app.hpp"
#include "framework/plugins.hpp"
#include "logging/log.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {
constexpr const char* NOTIFICATION_TITLE = "มิรน";
}

void notify(framework::App& app, const std::string& body) {
  auto* plugin = app.plugin<framework::NotificationsPlugin>();
  // Installed with the framework, before anything can notify.
  MIRN_CHECK(plugin != nullptr);
  if (auto posted = plugin->post(NOTIFICATION_TITLE, body); !posted) {
    LOG_WARN("notification failed: {}", posted.error().detail);
  }
}

}  // namespace lib
