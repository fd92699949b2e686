// The built program, headless: its pet comes out once a virtual minute has passed,
// publishes its status to the main window, takes the capsule's panel while it is out and
// gives it back without a compositing manager, and takes its live marker along at exit.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_answer.hpp"
#include "support/sim_app_env.hpp"
#include "support/control_session.hpp"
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

// The built program, headless, with its control socket at `control` in a fresh home.
struct Headless {
  test_support::TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path control = dir.path() / "control.sock";
  std::unique_ptr<test_support::ChildProcess> child;

  Headless() {
    const auto runtime = dir.path() / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto env = test_support::sim_app_env({.home = home, .runtime = runtime, .control = control});
    child = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{MIRN_EXE}, env,
                                                         dir.path() / "mirn.err");
  }
  bool started() { return child->wait_for_file(control, 20s); }
};

TEST(PetProcess, ComesOutAfterTheStartHoldPublishesItsStatusAndRemovesItsMarkerAtExit) {
  Headless app;
  auto& child = *app.child;
  const auto& home = app.home;
  const auto& control = app.control;
  ASSERT_TRUE(app.started()) << child.stderr_text();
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

TEST(PetProcess, ItsPanelShowsThePetAndStepsBackWhenTheCompositorGoes) {
  Headless app;
  ASSERT_TRUE(app.started()) << app.child->stderr_text();
  test_support::ControlSession session(app.control);
  ASSERT_TRUE(session.connected());
  ASSERT_EQ(session.ask({{"subscribe", true}})["resolve"], nullptr);
  ASSERT_TRUE(session.ask({{"advance_ms", 61'000}}).contains("resolve"));

  auto render = [&](bool visible) {
    return session.wait([&](const json& line) {
      return test_support::event_name(line) == "pet-roam-render" && line["target"] == "recording_overlay" &&
             line["payload"]["visible"] == visible;
    });
  };
  // Out of the capsule: the overlay page draws the first-run pet, the panel is the pet's.
  ASSERT_TRUE(render(true)) << app.child->stderr_text();
  const json drawn = session.events("pet-roam-render").back();
  EXPECT_EQ(drawn["character"], "real-orange");
  EXPECT_EQ(drawn["step_ms"], 167);
  json panel = session.ask({{"sim", "pet"}, {"op", "panel"}})["resolve"];
  EXPECT_EQ(panel["ordered_in"], true);
  EXPECT_EQ(panel["level"], 19);
  EXPECT_EQ(panel["behaviour"], 81);
  EXPECT_EQ(panel["sharing"], 1);
  EXPECT_EQ(panel["ignores_mouse"], false);

  // The compositing manager goes: the pet steps back into the capsule and says why.
  ASSERT_TRUE(session.ask({{"sim", "pet"}, {"op", "compositing"}, {"args", {{"on", false}}}}).contains("resolve"));
  EXPECT_TRUE(render(false));
  EXPECT_TRUE(session.wait([](const json& line) {
    return test_support::event_name(line) == "pet-roam-status" && line["payload"]["off"] == "unsupported" &&
           line["payload"]["roaming"] == false;
  }));
  EXPECT_EQ(session.ask({{"sim", "pet"}, {"op", "panel"}})["resolve"]["ordered_in"], false);

  app.child->signal(SIGTERM);
  EXPECT_EQ(app.child->wait(), 0);
}

}  // namespace
