// The built program, headless: its pet comes out once a virtual minute has passed,
// publishes its status to the main window and takes its live marker along at exit.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/temp_dir.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The next pet-roam-status event to the main window that `accept` takes; null when the
// app closed the socket first.
json next_status(test_support::LineClient& client, const std::function<bool(const json&)>& accept) {
  for (;;) {
    std::string line = client.read_line();
    if (line.empty()) return nullptr;
    auto message = json::parse(line, nullptr, false);
    if (message.is_discarded() || message.value("event", "") != "pet-roam-status") continue;
    if (message["target"] == "main" && accept(message["payload"])) return message["payload"];
  }
}

TEST(PetProcess, ComesOutAfterTheStartHoldPublishesItsStatusAndRemovesItsMarkerAtExit) {
  test_support::TempDir dir;
  const auto home = dir.path() / "home";
  const auto runtime = dir.path() / "run";
  const auto control = dir.path() / "control.sock";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const std::map<std::string, std::string> env = {{"HOME", home.string()},
                                                  {"XDG_RUNTIME_DIR", runtime.string()},
                                                  {"MIRN_PLATFORM", "sim"},
                                                  {"MIRN_TEST_API_ORIGIN", "https://127.0.0.1:1"},
                                                  {"MIRN_SIM_CONTROL", control.string()}};
  test_support::ChildProcess child({MIRN_EXE}, env, dir.path() / "mirn.err");
  ASSERT_TRUE(child.wait_for_file(control, 20s)) << child.stderr_text();
  test_support::LineClient client(control);
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(test_support::answer_to(client, {{"id", 1}, {"subscribe", true}})["resolve"], nullptr);

  const auto marker = home / "Library/Application Support/app.mirn.mac/pet_roam.live";
  EXPECT_FALSE(std::filesystem::exists(marker)) << "held in for the first minute";
  ASSERT_TRUE(test_support::answer_to(client, {{"id", 2}, {"advance_ms", 61'000}}).contains("resolve"));
  ASSERT_TRUE(child.wait_for_file(marker, 20s)) << child.stderr_text();

  json status = next_status(client, [](const json& s) { return s["supported"] == true && s["off"] != "kill"; });
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status["hook_seen"], false);
  EXPECT_NE(status["hook_codex"].get<std::string>().find("$HOME/Library/Application Support/app.mirn.mac/pet/done"),
            std::string::npos);
  auto asked = test_support::answer_to(client, {{"id", 3}, {"invoke", "get_pet_roam_status"}, {"args", json::object()}});
  EXPECT_EQ(asked["resolve"]["supported"], true);

  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a clean exit removes the marker";
}

}  // namespace
