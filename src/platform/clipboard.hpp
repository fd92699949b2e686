#pragma once
// The framework's plain-text clipboard write.
#include <string>

#include "platform/platform_error.hpp"

namespace platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Main thread.
  [[nodiscard]] virtual PResult<void> write_text(const std::string& text) = 0;
};

}  // namespace platform
