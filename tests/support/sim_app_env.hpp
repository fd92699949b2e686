#pragma once
// The environment of the built program on the simulated platform (or the real desktop
// shell), written once for every process test.
#include <filesystem>
#include <map>
#include <string>

namespace test_support {

// A closed loopback port: account calls fail at once, as offline.
inline constexpr const char* OFFLINE_ORIGIN = "https://127.0.0.1:1";

struct SimApp {
  std::filesystem::path home;
  std::filesystem::path runtime;  // XDG_RUNTIME_DIR
  std::filesystem::path control;  // the control socket; empty: none
  std::string origin = OFFLINE_ORIGIN;
  std::filesystem::path ca_file;  // the authority the web service's stand-in is signed by; empty: none
  std::string platform = "sim";   // "linux": the real desktop shell, on the display DISPLAY names
};

std::map<std::string, std::string> sim_app_env(const SimApp& app);

}  // namespace test_support
