#include "utils/net_config.hpp"

#include <cstdlib>

namespace utils {

NetConfig net_config_from_env() {
  NetConfig config;
#ifdef MIRN_TEST_HOOKS
  if (const char* ca = std::getenv("MIRN_TEST_CA_FILE"); ca != nullptr && *ca != '\0') {
    config.ca_file = ca;
  }
#endif
  return config;
}

}  // namespace utils
