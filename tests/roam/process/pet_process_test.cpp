// The built program, headless: its pet comes out once a virtual minute has passed,
// publishes its status to the main window, takes the capsule's panel while it is out and
// gives it back without a compositing manager, and takes its live marker along at exit.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(PetProcess, ComesOutAfterTheStartHoldPublishesItsStatusAndRemovesItsMarkerAtExit) {
  test_support::SimAppProcess app;
  auto& child = *app.child;
  auto& session = *app.session;
  ASSERT_TRUE(session.connected()) << child.stderr_text();
  ASSERT_EQ(session.ask({{"subscribe", true}})["resolve"], nullptr);

  const auto marker = app.home / "Library/Application Support/app.mirn.mac/pet_roam.live";
  EXPECT_FALSE(std::filesystem::exists(marker)) << "held in for the first minute";
  ASSERT_TRUE(session.ask({{"advance_ms", 61'000}}).contains("resolve"));
  ASSERT_TRUE(child.wait_for_file(marker, 20s)) << child.stderr_text();

  // The first status to the main window that says the pet runs.
  json status;
  ASSERT_TRUE(session.wait([&](const json& line) {
    if (test_support::event_name(line) != "pet-roam-status" || line.value("target", json()) != "main") return false;
    status = line["payload"];
    return status["supported"] == true && status["off"] != "kill";
  }));
  EXPECT_EQ(status["hook_seen"], false);
  EXPECT_NE(status["hook_codex"].get<std::string>().find("$HOME/Library/Application Support/app.mirn.mac/pet/done"),
            std::string::npos);
  auto asked = session.invoke("get_pet_roam_status");
  EXPECT_EQ(asked["resolve"]["supported"], true);

  app.stop();
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a clean exit removes the marker";
}

TEST(PetProcess, ItsPanelShowsThePetAndStepsBackWhenTheCompositorGoes) {
  test_support::SimAppProcess app;
  auto& session = *app.session;
  ASSERT_TRUE(session.connected()) << app.child->stderr_text();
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

  app.stop();
}

}  // namespace
