#pragma once
// Machine identity on Linux: the systemd machine id, the pretty host name of machine-info
// (else the host name), os-release's VERSION_ID (else the kernel release) and the locale
// variables.
#include "platform/identity.hpp"

namespace platform::lnx {

class OsIdentity final : public Identity {
 public:
  std::optional<std::string> platform_uuid() const override;
  std::optional<std::string> computer_name() const override;
  std::optional<std::string> os_version() const override;
  std::optional<std::string> os_locale() const override;
};

// "th_TH.UTF-8" → "th-TH"; nullopt for "", "C", "POSIX" and their encodings.
std::optional<std::string> locale_to_bcp47(std::string_view value);

}  // namespace platform::lnx
