#pragma once
// The page side of the bridge, injected into each app page before its own scripts run.
#include <string>

namespace platform::linux_impl {

// `platform` and `os_version` become window.__MIRN_IPC__.os.
std::string bridge_shim(const std::string& platform, const std::string& os_version);

}  // namespace platform::linux_impl
