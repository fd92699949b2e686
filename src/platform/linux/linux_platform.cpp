#include "platform/linux/linux_platform.hpp"

namespace platform::linux_impl {

struct LinuxPlatform::Parts {};

LinuxPlatform::LinuxPlatform(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
LinuxPlatform::~LinuxPlatform() = default;

utils::Result<std::unique_ptr<LinuxPlatform>> LinuxPlatform::create(bool) {
  return utils::fail("display", "the desktop backend is not built yet");
}

Facilities LinuxPlatform::facilities() {
  std::abort();
}

}  // namespace platform::linux_impl
