#pragma once
// The device's anonymous identity at the web service: SHA-256 of the machine's platform
// UUID and a fixed product suffix, as 64 lower-case hex digits. A machine whose UUID
// cannot be read uses a random install id kept in the private folder instead, so that
// such machines do not all share one hash.
#include <string>

namespace platform {
class Identity;
}

namespace api::keychain {
class DurableStore;
}

namespace api::device {

// Fixed for the product: changing it changes every device's identity at the service.
inline constexpr char HASH_SUFFIX[] = "mirn.device.v01";
static_assert(sizeof HASH_SUFFIX - 1 == 15);

inline constexpr char INSTALL_ID_FILE[] = "install_id";

std::string hash(const platform::Identity& identity, const keychain::DurableStore& store);

}  // namespace api::device
