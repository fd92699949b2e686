#pragma once
// The built program on the simulated platform in a fresh home, its control session
// connected. At the end of its scope the program is asked to quit (SIGTERM) and must exit
// cleanly. Header only, for test targets that define MIRN_EXE (the built program).
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

struct SimAppOptions {
  std::string origin = OFFLINE_ORIGIN;
  std::filesystem::path ca_file;
  // Set over the simulated platform's environment.
  std::map<std::string, std::string> env;
  std::vector<std::string> args;
  // Lays out the home (an older build's files) before the first start.
  std::function<void(const std::filesystem::path& home)> before_start;
  // False: only the home and the environment, for a test that runs the program itself.
  bool start = true;
};

class SimAppProcess {
 public:
  explicit SimAppProcess(SimAppOptions options = {}) : options_(std::move(options)) {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    if (options_.before_start) options_.before_start(home);
    if (options_.start) start("app.err");
  }
  ~SimAppProcess() { stop(); }
  SimAppProcess(const SimAppProcess&) = delete;
  SimAppProcess& operator=(const SimAppProcess&) = delete;

  // The environment the program runs with.
  std::map<std::string, std::string> environment() const {
    auto env = sim_app_env(
        {.home = home, .runtime = runtime, .control = control, .origin = options_.origin, .ca_file = options_.ca_file});
    for (const auto& [name, value] : options_.env) env[name] = value;
    return env;
  }

  // Quits the program; it must exit with status 0.
  void stop() {
    if (!child) return;
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait(), 0) << child->stderr_text();
    session.reset();
    child.reset();
  }
  // Starts the program again in the same home, its standard error to `stderr_name`.
  void restart(const std::string& stderr_name) {
    stop();
    std::filesystem::remove(control);
    start(stderr_name);
  }

  // The answer as a page receives it, without the socket's request id.
  nlohmann::json invoke(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    auto answer = session->invoke(command, std::move(args));
    if (answer.is_object()) answer.erase("id");
    return answer;
  }

  TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path runtime = dir.path() / "run";
  std::filesystem::path control = dir.path() / "control.sock";
  std::unique_ptr<ChildProcess> child;
  std::unique_ptr<ControlSession> session;

 private:
  void start(const std::string& stderr_name) {
    std::vector<std::string> argv{MIRN_EXE};
    argv.insert(argv.end(), options_.args.begin(), options_.args.end());
    child = std::make_unique<ChildProcess>(argv, environment(), dir.path() / stderr_name);
    EXPECT_TRUE(child->wait_for_file(control, std::chrono::seconds(20))) << child->stderr_text();
    session = std::make_unique<ControlSession>(control);
  }

  SimAppOptions options_;
};

}  // namespace test_support
