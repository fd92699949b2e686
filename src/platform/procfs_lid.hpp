#pragma once
// The ACPI lid state from procfs (/proc/acpi/button/lid/*/state, "state:      closed").
// No lid entry: Unknown, which callers treat as open. Plain file reading, so it lives
// beside the interface where tests can point it at a folder of their own.
#include <filesystem>

#include "platform/lid.hpp"

namespace platform {

class ProcfsLid final : public Lid {
 public:
  explicit ProcfsLid(std::filesystem::path lid_root = "/proc/acpi/button/lid") : root_(std::move(lid_root)) {}
  LidState state() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace platform
