/*
 * Builds the environment a child program is started with from a SimApp; an empty control or
 * ca_file path leaves its variable out altogether instead of setting it to an empty string.
 */
#include "support/sim_app_env.hpp"

namespace test_support {

std::map<std::string, std::string> sim_app_env(const SimApp& app) {
  std::map<std::string, std::string> env = {{"HOME", app.home.string()},
                                            {"XDG_RUNTIME_DIR", app.runtime.string()},
                                            {"MIRN_PLATFORM", app.platform},
                                            {"MIRN_TEST_API_ORIGIN", app.origin}};
  if (!app.control.empty()) env["MIRN_SIM_CONTROL"] = app.control.string();
  if (!app.ca_file.empty()) env["MIRN_TEST_CA_FILE"] = app.ca_file.string();
  return env;
}

}  // namespace test_support
