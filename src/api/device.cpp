#include "api/device.hpp"

#include <mutex>
#include <optional>

#include "api/keychain.hpp"
#include "logging/log.hpp"
#include "platform/identity.hpp"
#include "utils/crypto.hpp"
#include "utils/unicode.hpp"

namespace api::device {

namespace {

std::string fresh_id() {
  auto id = utils::random_hex(16);
  return id ? *id : std::string();
}

// The install id: read, or made once and kept with the verified private write. Without a
// private folder (or when the write fails) an id for this run only, never the empty text.
std::string install_id(const keychain::DurableStore& store) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto path = store.file(INSTALL_ID_FILE);
  if (path) {
    if (auto id = keychain::read_private(*path)) return *id;
  }
  auto id = fresh_id();
  if (path && !id.empty()) {
    if (auto written = keychain::write_private(*path, id); !written) {
      LOG_WARN("install id not stored: {}", written.error().code);
    }
  }
  return id;
}

}  // namespace

std::string hash(const platform::Identity& identity, const keychain::DurableStore& store) {
  std::string uuid(utils::trim(identity.platform_uuid().value_or("")));
  if (uuid.empty()) uuid = install_id(store);
  return utils::sha256_hex(uuid + HASH_SUFFIX);
}

}  // namespace api::device
