// The built program headless: the pet extras, the buddy's move book and the buddy garden
// through the control socket, against the web service stand-in.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"

namespace {

using nlohmann::json;

struct Web {
  test_support::standins::WebStandin web;
};

struct App : Web, test_support::SimAppProcess {
  App() : SimAppProcess({.origin = web.origin(), .ca_file = test_support::tls::TestPki::get().ca_file()}) {}
};

std::string webp(std::string_view payload) {
  return std::string("RIFF\x10\x10\x10\x10WEBP") + std::string(payload);
}

TEST(Process, PetExtrasAreDownloadedListedServedAndRemoved) {
  App app;
  ASSERT_TRUE(app.session->connected());
  ASSERT_EQ(app.session->ask({{"subscribe", true}}), json({{"id", 1}, {"resolve", nullptr}}));
  app.web.push("GET", "/pets/index.json", {.body = R"({"orange":{"sit":["yawn"]}})"});
  app.web.push("GET", "/pets/orange-sit~yawn.webp", {.body = webp("yawn"), .content_type = "image/webp"});

  EXPECT_EQ(app.invoke("pet_extras_index"), json({{"resolve", R"({"orange":{"sit":["yawn"]}})"}}));
  EXPECT_EQ(app.invoke("pet_extras_download", {{"id", "orange"}, {"files", {"orange-sit~yawn.webp"}}}),
            json({{"resolve", nullptr}}));
  ASSERT_TRUE(app.session->wait_event("pet-extras-changed"));
  EXPECT_EQ(app.session->events("pet-extras-progress"), std::vector<json>{json::parse(R"({"id":"orange","done":1,"total":1})")});
  EXPECT_EQ(app.invoke("pet_extras_downloaded"), json({{"resolve", {"orange"}}}));
  EXPECT_EQ(app.invoke("pet_extras_have", {{"id", "orange"}}), json({{"resolve", {"orange-sit~yawn.webp"}}}));
  EXPECT_EQ(app.invoke("pet_extra_strip", {{"id", "orange"}, {"file", "orange-sit~yawn.webp"}}),
            json({{"resolve", "data:image/webp;base64,UklGRhAQEBBXRUJQeWF3bg=="}}));
  EXPECT_TRUE(std::filesystem::exists(app.home / "Library/Application Support/app.mirn.mac/pet-extras/orange/.done"));

  EXPECT_EQ(app.invoke("pet_extras_download", {{"id", "Orange"}, {"files", {"Orange-sit~yawn.webp"}}}),
            json({{"reject", "bad pet or file name"}}));
  EXPECT_EQ(app.invoke("pet_extras_remove", {{"id", "orange"}}), json({{"resolve", nullptr}}));
  EXPECT_EQ(app.invoke("pet_extras_have", {{"id", "orange"}}), json({{"resolve", json::array()}}));
}

TEST(Process, TheBuddysMoveBookAndGarden) {
  App app;
  ASSERT_TRUE(app.session->connected());
  EXPECT_EQ(app.invoke("record_buddy_moves", {{"buddy", "cat"}, {"ids", {"wave", "Wave"}}}),
            json({{"resolve", nullptr}}));
  EXPECT_EQ(app.invoke("record_buddy_moves", {{"buddy", "classic"}, {"ids", {"wave"}}}),
            json({{"reject", "unknown buddy 'classic'"}}));
  auto settings = app.invoke("get_app_settings")["resolve"];
  EXPECT_EQ(settings["buddy_progress"]["seen"], json::parse(R"({"cat":["wave"]})"));
  EXPECT_EQ(settings["buddy_progress"]["fresh"], json::parse(R"(["cat:wave"])"));

  EXPECT_EQ(app.invoke("pet_companion_action", {{"action", "visit"}, {"payload", json::object()}}),
            json({{"reject", "pet_invalid"}}));
  EXPECT_TRUE(app.web.requests("/api/pet").empty());

  // Once the device is registered, the garden comes from the service as it sent it.
  ASSERT_TRUE(app.invoke("get_account").contains("resolve"));
  const std::string garden =
      R"({"pet":{"id":"p","name":"มิ้น","buddy":"cat","style":{"body":"","accent":"","accessories":[],"name":"",)"
      R"("pixels":[],"face":[2,4]},"level":2},"progress":{"usage_ms":1,"usage_count":1,"level":2,)"
      R"("level_progress_percent":5,"discoveries":[]},"social":{"available":true,"enabled":false,)"
      R"("verified":false,"code":null,"friends":[],"incoming":[],"outgoing":[],"waves":[],"blocked":[]},)"
      R"("server_day":"2026-12-16"})";
  app.web.push("GET", "/api/pet", {.body = garden});
  EXPECT_EQ(app.invoke("get_pet_companion"), json({{"resolve", json::parse(garden)}}));
}

}  // namespace
