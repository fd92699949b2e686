// The built program, headless: a summon from the main window is answered "shown" once
// the overlay's page (scripted here) confirms the probe it was sent.
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* REQUEST_ID = "{67e55044-10b1-426f-9247-bb680e5fe0c8}";

TEST(SummonProcess, AProbeConfirmedByTheOverlayAnswersShown) {
  test_support::SimAppProcess app;
  auto& child = *app.child;
  auto& session = *app.session;
  ASSERT_TRUE(session.connected()) << child.stderr_text();
  ASSERT_EQ(session.ask({{"subscribe", true}})["resolve"], nullptr);

  // A receipt before any summon is stale.
  auto early =
      session.ask({{"invoke", "pet_summon_rendered"}, {"as", "recording_overlay"}, {"args", {{"generation", 1}}}});
  EXPECT_EQ(early["reject"], "stale_render_receipt");

  // The pet thread publishes a supported status once it runs past its first minute.
  ASSERT_TRUE(session.ask({{"advance_ms", 61'000}}).contains("resolve"));
  ASSERT_TRUE(session.wait([](const json& line) {
    return test_support::event_name(line) == "pet-roam-status" && line["payload"]["supported"] == true;
  })) << child.stderr_text();

  const int summon = session.send({{"invoke", "summon_pet"}, {"args", {{"requestId", REQUEST_ID}}}});
  json answer;
  std::vector<int> main_receipts, overlay_receipts;
  for (;;) {
    // The summon's answer, or the first probe not yet confirmed.
    json probe;
    std::size_t probes = 0;
    ASSERT_TRUE(session.wait([&](const json& line) {
      if (line.is_object() && line.value("id", json()) == summon) {
        answer = line;
        return true;
      }
      if (test_support::event_name(line) != "pet-summon-probe" || probes++ < overlay_receipts.size()) return false;
      probe = line;
      return true;
    })) << "the app closed the socket: "
        << child.stderr_text();
    if (!answer.is_null()) break;
    EXPECT_EQ(probe["target"], "recording_overlay");
    // The overlay page draws the pet and confirms; the main window's receipt never counts.
    const json generation = probe["payload"];
    main_receipts.push_back(
        session.send({{"invoke", "pet_summon_rendered"}, {"as", "main"}, {"args", {{"generation", generation}}}}));
    overlay_receipts.push_back(session.send(
        {{"invoke", "pet_summon_rendered"}, {"as", "recording_overlay"}, {"args", {{"generation", generation}}}}));
  }
  ASSERT_GE(overlay_receipts.size(), 1u);
  EXPECT_EQ(session.answer(main_receipts.front())["reject"], "stale_render_receipt");
  EXPECT_EQ(session.answer(overlay_receipts.front())["resolve"], nullptr);
  EXPECT_EQ(answer["resolve"], (json{{"request_id", REQUEST_ID}, {"shown", true}, {"reason", nullptr}}))
      << answer.dump();

  EXPECT_EQ(session.invoke("get_app_settings")["resolve"]["pet_roam"]["enabled"], true);
}

}  // namespace
