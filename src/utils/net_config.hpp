#pragma once
// How the network clients (HTTPS and WSS) reach and trust their peers, and when they must
// stop. Production uses the system trust store; test builds may replace it with a test CA,
// either injected directly by a library test or, for the built program, through
// MIRN_TEST_CA_FILE.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

namespace utils {

struct NetConfig {
  // When set, the only trust anchor (a PEM file); otherwise the system trust store.
  std::optional<std::filesystem::path> ca_file;
  // Once it reads true, requests under way end as cancelled within about a second and
  // later ones are refused at once; none: never.
  std::shared_ptr<const std::atomic<bool>> closed;
};

// The process's configuration: the system trust store, or in builds with the test hooks
// the CA named by MIRN_TEST_CA_FILE when that variable is set and not empty; closed by
// close_process_network.
NetConfig net_config_from_env();

// For the quit: every client made from net_config_from_env() ends its requests under way
// and makes no new one, so that no work waiting on the network holds the process. Any
// thread; for good.
void close_process_network();

}  // namespace utils
