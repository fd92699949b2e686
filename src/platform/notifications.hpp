#pragma once
// System notifications (title and body).
#include <string>

#include "platform/platform_error.hpp"

namespace platform {

class Notifications {
 public:
  virtual ~Notifications() = default;
  // Any thread.
  [[nodiscard]] virtual PResult<void> post(const std::string& title, const std::string& body) = 0;
};

}  // namespace platform
