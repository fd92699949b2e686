#pragma once
// Facts that identify this machine and its system. Each answers nullopt when it cannot be
// read; nothing is made up.
#include <optional>
#include <string>

namespace platform {

class Identity {
 public:
  virtual ~Identity() = default;
  // A stable identifier of the machine (the hardware UUID; the machine id on Linux).
  virtual std::optional<std::string> platform_uuid() const = 0;
  // The name the user gave this computer.
  virtual std::optional<std::string> computer_name() const = 0;
  // The system's version text, e.g. "14.4.1" or "12".
  virtual std::optional<std::string> os_version() const = 0;
  // The system language as a BCP 47 tag ("th-TH"), nullopt when none is set.
  virtual std::optional<std::string> os_locale() const = 0;
};

}  // namespace platform
