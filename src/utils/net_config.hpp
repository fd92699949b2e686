#pragma once
// How the network clients (HTTPS and WSS) reach and trust their peers. Production uses
// the system trust store; test builds may replace it with a test CA, either injected
// directly by a library test or, for the built program, through MIRN_TEST_CA_FILE.
#include <filesystem>
#include <optional>

namespace utils {

struct NetConfig {
  // When set, the only trust anchor (a PEM file); otherwise the system trust store.
  std::optional<std::filesystem::path> ca_file;
};

// The process's configuration: the system trust store, or in builds with the test hooks
// the CA named by MIRN_TEST_CA_FILE when that variable is set and not empty.
NetConfig net_config_from_env();

}  // namespace utils
