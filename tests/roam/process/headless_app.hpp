/*
 * Runs the built program as a child process whose home, runtime directory and control socket all
 * lie in one temporary directory. The constructor starts the child, waits for the socket file,
 * connects and subscribes, so a test checks `ready` before it uses `client`.
 */
#pragma once
// The built program on the simulated platform in a fresh home, with a control-socket
// client subscribed to its events.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/temp_dir.hpp"

namespace roam_process {

struct HeadlessApp {
  // Starts the program and connects; a failure is reported through `ready`.
  HeadlessApp() {
    using namespace std::chrono_literals;
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::map<std::string, std::string> env = {{"HOME", home.string()},
                                                    {"XDG_RUNTIME_DIR", runtime.string()},
                                                    {"MIRN_PLATFORM", "sim"},
                                                    {"MIRN_TEST_API_ORIGIN", "https://127.0.0.1:1"},
                                                    {"MIRN_SIM_CONTROL", control.string()}};
    child.emplace(std::vector<std::string>{MIRN_EXE}, env, dir.path() / "mirn.err");
    // Without the socket file `client` stays empty and `ready` false, while `child` is still there
    // to be asked why.
    if (!child->wait_for_file(control, 20s)) return;
    client.emplace(control);
    // The default of 1 makes an answer without "resolve" differ from null, so a rejected
    // subscription is not taken for success.
    ready = client->connected() &&
            test_support::answer_to(*client, {{"id", 0}, {"subscribe", true}}).value("resolve", nlohmann::json(1)) ==
                nullptr;
  }

  // Declared first because the paths below are built from it; being destroyed last, it outlives
  // the client and the child.
  test_support::TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path runtime = dir.path() / "run";
  std::filesystem::path control = dir.path() / "control.sock";
  std::optional<test_support::ChildProcess> child;
  std::optional<test_support::LineClient> client;
  bool ready = false;
};

}  // namespace roam_process
