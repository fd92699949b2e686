// The built program, headless: a summon from the main window is answered "shown" once
// the overlay's page (scripted here) confirms the probe it was sent.
#include <csignal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "roam/process/headless_app.hpp"
#include "support/control_answer.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* REQUEST_ID = "{67e55044-10b1-426f-9247-bb680e5fe0c8}";

TEST(SummonProcess, AProbeConfirmedByTheOverlayAnswersShown) {
  roam_process::HeadlessApp app;
  ASSERT_TRUE(app.ready) << app.child->stderr_text();
  auto& child = *app.child;
  auto& client = *app.client;

  // A receipt before any summon is stale.
  auto early = test_support::answer_to(
      client,
      {{"id", 2}, {"invoke", "pet_summon_rendered"}, {"as", "recording_overlay"}, {"args", {{"generation", 1}}}});
  EXPECT_EQ(early["reject"], "stale_render_receipt");

  // The pet thread publishes a supported status once it runs past its first minute.
  ASSERT_TRUE(test_support::answer_to(client, {{"id", 5}, {"advance_ms", 61'000}}).contains("resolve"));
  for (;;) {
    const std::string line = client.read_line();
    ASSERT_FALSE(line.empty()) << child.stderr_text();
    auto message = json::parse(line, nullptr, false);
    if (!message.is_discarded() && message.value("event", "") == "pet-roam-status" &&
        message["payload"]["supported"] == true) {
      break;
    }
  }

  client.send(json{{"id", 3}, {"invoke", "summon_pet"}, {"args", {{"requestId", REQUEST_ID}}}}.dump());
  json answer;
  int receipts = 0;
  for (;;) {
    const std::string line = client.read_line();
    ASSERT_FALSE(line.empty()) << "the app closed the socket: " << child.stderr_text();
    auto message = json::parse(line, nullptr, false);
    if (message.is_discarded()) continue;
    if (message.value("event", "") == "pet-summon-probe") {
      EXPECT_EQ(message["target"], "recording_overlay");
      // The overlay page draws the pet and confirms; the main window's receipt never counts.
      const json generation = message["payload"];
      client.send(json{{"id", 100 + receipts},
                       {"invoke", "pet_summon_rendered"},
                       {"as", "main"},
                       {"args", {{"generation", generation}}}}
                      .dump());
      client.send(json{{"id", 200 + receipts},
                       {"invoke", "pet_summon_rendered"},
                       {"as", "recording_overlay"},
                       {"args", {{"generation", generation}}}}
                      .dump());
      ++receipts;
      continue;
    }
    if (message.contains("id") && message["id"] == 100) {
      EXPECT_EQ(message["reject"], "stale_render_receipt");
    }
    if (message.contains("id") && message["id"] == 200) {
      EXPECT_EQ(message["resolve"], nullptr);
    }
    if (message.contains("id") && message["id"] == 3) {
      answer = message;
      break;
    }
  }
  EXPECT_GE(receipts, 1);
  EXPECT_EQ(answer["resolve"], (json{{"request_id", REQUEST_ID}, {"shown", true}, {"reason", nullptr}}))
      << answer.dump();

  auto settings =
      test_support::answer_to(client, {{"id", 4}, {"invoke", "get_app_settings"}, {"args", json::object()}});
  EXPECT_EQ(settings["resolve"]["pet_roam"]["enabled"], true);

  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
