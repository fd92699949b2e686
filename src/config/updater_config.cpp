/*
 * Fills in the updater's address and picks the key that packages are checked against.
 */
#include "config/updater_config.hpp"

#include <cstdlib>

#include "utils/unicode.hpp"

namespace config {

std::string updater_endpoint(std::string_view base, std::string_view target, std::string_view arch,
                             std::string_view current_version) {
  // For linux, x86_64 and 4.0.0 the result ends in linux/x86_64/4.0.0.
  std::string path(UPDATER_ENDPOINT_PATH);
  utils::replace_all(path, "{{target}}", target);
  utils::replace_all(path, "{{arch}}", arch);
  utils::replace_all(path, "{{current_version}}", current_version);
  return std::string(base) + path;
}

std::string updater_pubkey() {
#ifdef MIRN_TEST_HOOKS
  // A variable that is unset or empty falls through to the built-in key.
  if (const char* key = std::getenv("MIRN_TEST_UPDATER_PUBKEY"); key && *key) return key;
#endif
  return std::string(UPDATER_PUBKEY);
}

}  // namespace config
