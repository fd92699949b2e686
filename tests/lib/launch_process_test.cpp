// The launch task of the built program: sessions a previous run left open are settled
// "late" with the stand-in web service once the account refresh succeeded.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"
#include "support/wait.hpp"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty string, which differs from "[]", so polling goes on
  // instead of passing early.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Process, LaunchSettlesTheSessionsALastRunLeftOpen) {
  // Declared before the app, so it outlives it: the app is given its origin and is destroyed
  // first.
  test_support::standins::WebStandin web;
  const std::filesystem::path folder = "Library/Application Support/app.mirn.mac";
  test_support::SimAppProcess app({.origin = web.origin(),
                                   .ca_file = test_support::tls::TestPki::get().ca_file(),
                                   .before_start = [&](const std::filesystem::path& home) {
                                     std::filesystem::create_directories(home / folder);
                                     // The temporary stream closes at the end of this statement,
                                     // so the whole array is on disk before the chmod.
                                     std::ofstream(home / folder / "unsettled.json")
                                         << R"([{"session_id":"left-1","audio_ms":1200},)"
                                            R"({"session_id":"left-2","audio_ms":0}])";
                                     ::chmod((home / folder / "unsettled.json").c_str(), 0600);
                                   }});
  const auto data = app.home / folder;
  ASSERT_TRUE(app.session->connected()) << app.child->stderr_text();
  ASSERT_TRUE(web.wait_for_requests("/api/stt/settle", 2, std::chrono::seconds(20))) << app.child->stderr_text();
  EXPECT_EQ(web.requests("/api/me").size(), 1U);
  auto settles = web.requests("/api/stt/settle");
  // Stops the test before indexing, and also catches a third settle that has already arrived.
  ASSERT_EQ(settles.size(), 2U);
  EXPECT_EQ(nlohmann::json::parse(settles[0].body),
            nlohmann::json::parse(R"({"session_id":"left-1","audio_ms":1200,"reason":"late"})"));
  // A session with 0 ms of audio is still settled, not skipped.
  EXPECT_EQ(nlohmann::json::parse(settles[1].body),
            nlohmann::json::parse(R"({"session_id":"left-2","audio_ms":0,"reason":"late"})"));
  // Both answered: the book is empty. The last removal follows its answer.
  test_support::wait_until([&] { return read_file(data / "unsettled.json") == "[]"; }, {}, std::chrono::seconds(30),
                           std::chrono::milliseconds(50));
  // Reads the file again, so a wait that timed out fails here and shows what was left.
  EXPECT_EQ(read_file(data / "unsettled.json"), "[]");
}

}  // namespace
