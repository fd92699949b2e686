#pragma once
// Stored preferences of this application and of the system's Dock, managed layers
// included.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Any thread.
class Preferences {
 public:
  virtual ~Preferences() = default;
  // The key's value in the domain when it is stored as a boolean or a number (non-zero is
  // true); nothing when it is missing or of another kind.
  virtual std::optional<bool> pref_bool(std::string_view domain, std::string_view key) const = 0;
  // The Dock's numeric preference ("tilesize", "largesize"); nothing when missing or not
  // a number.
  virtual std::optional<double> dock_number(std::string_view key) const = 0;
  // The Dock's text preference ("orientation"); nothing when missing or not a text.
  virtual std::optional<std::string> dock_text(std::string_view key) const = 0;
};

}  // namespace platform
