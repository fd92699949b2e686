#include "utils/net_config.hpp"

#include <cstdlib>

namespace utils {

namespace {

// Shared by every configuration the process hands out; never freed, as a request may still
// read it while the process ends.
const std::shared_ptr<std::atomic<bool>>& process_network_closed() {
  static const auto* closed = new std::shared_ptr<std::atomic<bool>>(std::make_shared<std::atomic<bool>>(false));
  return *closed;
}

}  // namespace

NetConfig net_config_from_env() {
  NetConfig config;
#ifdef MIRN_TEST_HOOKS
  if (const char* ca = std::getenv("MIRN_TEST_CA_FILE"); ca != nullptr && *ca != '\0') {
    config.ca_file = ca;
  }
#endif
  config.closed = process_network_closed();
  return config;
}

void close_process_network() {
  process_network_closed()->store(true);
}

}  // namespace utils
