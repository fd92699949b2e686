#pragma once
// Opens a URL or a path with the desktop's default handler. The target is passed as one
// argument, never through a shell; which targets are allowed is the caller's policy.
#include <string>

#include "platform/platform_error.hpp"

namespace platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Any thread.
  [[nodiscard]] virtual PResult<void> open(const std::string& target) = 0;
};

}  // namespace platform
