// The built program headless: the pet extras, the buddy's move book and the buddy garden
// through the control socket, against the web service stand-in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_app_process.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"
#include "support/wait.hpp"
#include "utils/base64.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Web {
  test_support::standins::WebStandin web;
};

struct App : Web, test_support::SimAppProcess {
  App() : SimAppProcess({.origin = web.origin(), .ca_file = test_support::tls::TestPki::get().ca_file()}) {}
};

// The garden answer of an account at this level.
std::string garden_at(int level) {
  return R"({"pet":{"id":"p","name":"p","buddy":"cat","style":{"body":"","accent":"","accessories":[],"name":"",)"
         R"("pixels":[],"face":[2,4]},"level":)" +
         std::to_string(level) + R"(},"progress":{"usage_ms":1,"usage_count":1,"level":)" + std::to_string(level) +
         R"(,"level_progress_percent":5,"discoveries":[]},"social":{"available":true,"enabled":false,)"
         R"("verified":false,"code":null,"friends":[],"incoming":[],"outgoing":[],"waves":[],"blocked":[]},)"
         R"("server_day":"2026-12-16"})";
}

// The garden level the pet keeps in its state file once it holds `wanted`; the last read
// otherwise (null: none, or no file yet).
json stored_level(const std::filesystem::path& home, const json& wanted) {
  const auto file = home / "Library/Application Support/app.mirn.mac/pet_roam.json";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  json level;
  do {
    std::ifstream in(file);
    const json state = json::parse(in, nullptr, false);
    level = state.is_object() ? state.value("level", json()) : json();
    if (level == wanted) return level;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return level;
}

// A WebP image as far as the store looks: a RIFF header whose length counts the rest.
std::string webp(std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(4 + payload.size());
  std::string bytes = "RIFF";
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  return bytes + "WEBP" + std::string(payload);
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path extras_root(const App& app) {
  return app.home / "Library/Application Support/app.mirn.mac/pet-extras";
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
            json({{"resolve", "data:image/webp;base64,UklGRggAAABXRUJQeWF3bg=="}}));
  EXPECT_TRUE(std::filesystem::exists(app.home / "Library/Application Support/app.mirn.mac/pet-extras/orange/.done"));

  EXPECT_EQ(app.invoke("pet_extras_download", {{"id", "Orange"}, {"files", {"Orange-sit~yawn.webp"}}}),
            json({{"reject", "bad pet or file name"}}));
  EXPECT_EQ(app.invoke("pet_extras_remove", {{"id", "orange"}}), json({{"resolve", nullptr}}));
  EXPECT_EQ(app.invoke("pet_extras_have", {{"id", "orange"}}), json({{"resolve", json::array()}}));
}

// A link in the place of the extras folder or of a breed's folder leads elsewhere on the
// disk: nothing is read, written or deleted through it.
TEST(Process, ThePetExtrasNeverFollowALinkOutOfTheDataFolder) {
  App app;
  ASSERT_TRUE(app.session->connected());
  const fs::path outside = app.dir.path() / "outside";
  const fs::path theirs = outside / "orange";
  fs::create_directories(theirs);
  write_file(theirs / "orange-sit~yawn.webp", webp("theirs"));
  write_file(theirs / ".done", "orange-sit~yawn.webp");
  const fs::path root = extras_root(app);
  fs::create_directories(root);

  // The breed's folder a link.
  fs::create_directory_symlink(theirs, root / "orange");
  const json strip = app.invoke("pet_extra_strip", {{"id", "orange"}, {"file", "orange-sit~yawn.webp"}});
  ASSERT_TRUE(strip.contains("reject")) << strip;
  EXPECT_NE(strip["reject"].get<std::string>().find("Too many levels of symbolic links"), std::string::npos) << strip;
  EXPECT_EQ(app.invoke("pet_extras_have", {{"id", "orange"}}), json({{"resolve", json::array()}}));
  EXPECT_EQ(app.invoke("pet_extras_downloaded"), json({{"resolve", json::array()}}));
  EXPECT_EQ(app.invoke("pet_extras_remove", {{"id", "orange"}}), json({{"resolve", nullptr}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "orange"))) << "the link goes as a link";

  // The extras folder itself a link.
  fs::remove_all(root);
  fs::create_directory_symlink(outside, root);
  EXPECT_EQ(app.invoke("pet_extras_downloaded"), json({{"resolve", json::array()}}));
  EXPECT_EQ(app.invoke("pet_extras_remove", {{"id", "orange"}}), json({{"resolve", nullptr}}));
  app.web.push("GET", "/pets/orange-sit~yawn.webp", {.body = webp("ours"), .content_type = "image/webp"});
  EXPECT_EQ(app.invoke("pet_extras_download", {{"id", "orange"}, {"files", {"orange-sit~yawn.webp"}}}),
            json({{"resolve", nullptr}}));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root))) << "a folder of the app's own took the link's place";
  EXPECT_EQ(read_file(root / "orange/orange-sit~yawn.webp"), webp("ours"));

  EXPECT_EQ(read_file(theirs / "orange-sit~yawn.webp"), webp("theirs"));
  EXPECT_EQ(read_file(theirs / ".done"), "orange-sit~yawn.webp");
  EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 2) << "nothing added there";
}

// Whatever stands under a strip's name that is not a whole WebP file within the cap is
// neither listed nor served, so the page offers the download; that download takes it away
// and fetches the strip again, so the breed never counts as downloaded with it.
TEST(Process, OnlyAWholeStripUnderItsNameCountsAsDownloaded) {
  App app;
  ASSERT_TRUE(app.session->connected());
  const fs::path breed = extras_root(app) / "orange";
  fs::create_directories(breed);
  const fs::path elsewhere = app.dir.path() / "elsewhere.webp";
  write_file(elsewhere, webp("elsewhere"));
  struct Row {
    std::string file;
    std::function<void(const fs::path&)> lay;
  };
  const std::vector<Row> rows = {
      {"orange-a~link.webp", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }},
      {"orange-a~pipe.webp", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"orange-a~folder.webp",
       [](const fs::path& p) {
         fs::create_directory(p);
         write_file(p / "inside", "x");
       }},
      {"orange-a~huge.webp",
       [](const fs::path& p) {
         write_file(p, webp(""));
         fs::resize_file(p, 100'000'000);
       }},
      {"orange-a~png.webp", [](const fs::path& p) { write_file(p, "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"); }},
      {"orange-a~cut.webp", [](const fs::path& p) { write_file(p, webp("whole").substr(0, 14)); }},
  };
  const std::string whole = "orange-a~whole.webp";
  write_file(breed / whole, webp("whole"));
  std::vector<std::string> files;
  for (const auto& row : rows) {
    row.lay(breed / row.file);
    files.push_back(row.file);
    app.web.push("GET", "/pets/" + row.file, {.body = webp(row.file), .content_type = "image/webp"});
  }
  EXPECT_EQ(app.invoke("pet_extras_have", {{"id", "orange"}}), json({{"resolve", {whole}}}));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_TRUE(app.invoke("pet_extra_strip", {{"id", "orange"}, {"file", row.file}}).contains("reject"));
  }
  EXPECT_EQ(app.invoke("pet_extra_strip", {{"id", "orange"}, {"file", "orange-a~cut.webp"}}),
            json({{"reject", "orange-a~cut.webp: not a WebP image"}}));
  EXPECT_EQ(app.invoke("pet_extras_download", {{"id", "orange"}, {"files", files}}), json({{"resolve", nullptr}}));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(breed / row.file)));
    EXPECT_EQ(app.web.requests("/pets/" + row.file).size(), 1U);
    EXPECT_EQ(app.invoke("pet_extra_strip", {{"id", "orange"}, {"file", row.file}}),
              json({{"resolve", "data:image/webp;base64," + utils::base64_encode(webp(row.file))}}));
  }
  EXPECT_EQ(read_file(elsewhere), webp("elsewhere"));
  EXPECT_EQ(app.invoke("pet_extras_downloaded"), json({{"resolve", {"orange"}}}));
  std::vector<std::string> listed = files;
  listed.push_back(whole);
  std::ranges::sort(listed);
  EXPECT_EQ(app.invoke("pet_extras_have", {{"id", "orange"}}), json({{"resolve", listed}}));
  // A whole strip is kept as it is.
  EXPECT_EQ(app.invoke("pet_extras_download", {{"id", "orange"}, {"files", files}}), json({{"resolve", nullptr}}));
  for (const auto& row : rows) EXPECT_EQ(app.web.requests("/pets/" + row.file).size(), 1U) << row.file;
}

// The instance lock of the app's data folder, which a second launch tries to take.
fs::path instance_lock(const App& app) {
  for (const auto& entry : fs::directory_iterator(app.runtime)) {
    if (entry.path().filename().string().starts_with("app.mirn.mac-")) return entry.path() / "instance.lock";
  }
  return {};
}

// Whether another process could take the lock now.
bool lock_free(const fs::path& lock) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A quit during the download of a strip that trickles in for minutes ends the download and
// the process within seconds, and no new launch could start beside it before it ended.
TEST(Process, AQuitEndsADownloadUnderWayAndKeepsTheInstanceUntilTheEnd) {
  App app;
  ASSERT_TRUE(app.session->connected());
  // 4 KiB a second: never slow enough for the slow-transfer check, done only after minutes.
  app.web.push(
      "GET", "/pets/orange-sit~yawn.webp",
      {.body = webp(std::string(600'000, 'y')), .content_type = "image/webp", .trickle = std::chrono::seconds(1)});
  (void)app.session->send(
      {{"invoke", "pet_extras_download"}, {"args", {{"id", "orange"}, {"files", {"orange-sit~yawn.webp"}}}}});
  ASSERT_TRUE(app.web.wait_for_requests("/pets/orange-sit~yawn.webp", 1));
  const fs::path lock = instance_lock(app);
  ASSERT_FALSE(lock.empty());
  ASSERT_FALSE(lock_free(lock));

  const auto quit = std::chrono::steady_clock::now();
  app.child->signal(SIGTERM);
  bool freed_while_running = false;
  while (app.child->running() && std::chrono::steady_clock::now() - quit < std::chrono::seconds(20)) {
    // The kernel frees the lock a moment before the process counts as ended.
    if (lock_free(lock) &&
        !test_support::wait_until([&] { return !app.child->running(); }, {}, std::chrono::seconds(2))) {
      freed_while_running = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto took = std::chrono::steady_clock::now() - quit;
  if (app.child->running()) app.child->signal(SIGKILL);
  EXPECT_EQ(app.child->wait(), 0) << app.child->stderr_text();
  EXPECT_LT(took, std::chrono::seconds(5)) << "the quit waited for the download";
  EXPECT_FALSE(freed_while_running) << "a new launch could have started beside the quitting one";
  EXPECT_FALSE(fs::exists(extras_root(app) / "orange/orange-sit~yawn.webp"));
  app.session.reset();
  app.child.reset();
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
  // The pet may read the garden on its own meanwhile; a refused action sends nothing.
  for (const auto& request : app.web.requests("/api/pet")) EXPECT_EQ(request.method, "GET");

  // Once the device is registered, the garden comes from the service as it sent it.
  ASSERT_TRUE(app.invoke("get_account").contains("resolve"));
  const std::string garden =
      R"({"pet":{"id":"p","name":"มิ้น","buddy":"cat","style":{"body":"","accent":"","accessories":[],"name":"",)"
      R"("pixels":[],"face":[2,4]},"level":2},"progress":{"usage_ms":1,"usage_count":1,"level":2,)"
      R"("level_progress_percent":5,"discoveries":[]},"social":{"available":true,"enabled":false,)"
      R"("verified":false,"code":null,"friends":[],"incoming":[],"outgoing":[],"waves":[],"blocked":[]},)"
      R"("server_day":"2026-12-16"})";
  // The standing answer: the pet reads the same garden for its level once the account is
  // known, and may ask before the companion does.
  app.web.set("GET", "/api/pet", {.body = garden});
  EXPECT_EQ(app.invoke("get_pet_companion"), json({{"resolve", json::parse(garden)}}));
}

// A first start offline: nothing ends the pet's first-minute hold early, yet the status
// the pages read from the first moment says that this desktop can show the pet and that it
// is only held back.
TEST(Process, ThePetsStatusDescribesTheDesktopDuringTheStartHold) {
  test_support::SimAppProcess app;
  ASSERT_TRUE(app.session->connected());
  const json status = app.invoke("get_pet_roam_status").value("resolve", json());
  EXPECT_EQ(status["supported"], true) << status;
  EXPECT_EQ(status["off"], "kill") << status;
  EXPECT_EQ(status["roaming"], false) << status;
  EXPECT_FALSE(fs::exists(app.home / "Library/Application Support/app.mirn.mac/pet_roam.live"))
      << "the pet is still held back";
}

// Signing in and switching accounts reach the pet: it comes out without waiting out its
// first minute, learns the account's garden level, and forgets it for the next account.
TEST(Process, ThePetHearsOfTheAccountAndOfASwitchToAnother) {
  App app;
  ASSERT_TRUE(app.session->connected());
  app.web.push("GET", "/api/pet", {.body = garden_at(2)});
  // The next account's garden cannot be read: what the pet keeps is then only its own.
  app.web.push("GET", "/api/pet", {.status = 503, .body = R"({"error":"unavailable"})"});

  const auto marker = app.home / "Library/Application Support/app.mirn.mac/pet_roam.live";
  ASSERT_TRUE(app.invoke("get_account").contains("resolve"));
  EXPECT_TRUE(app.child->wait_for_file(marker, std::chrono::seconds(20)))
      << "out once the device is registered, though the virtual clock stands still";
  EXPECT_EQ(stored_level(app.home, 2), 2) << "the account's level, fetched by the pet";

  ASSERT_EQ(app.invoke("link_start", {{"email", "someone@example.com"}}), json({{"resolve", nullptr}}));
  ASSERT_TRUE(app.invoke("link_verify", {{"email", "someone@example.com"}, {"code", "123456"}}).contains("resolve"));
  EXPECT_TRUE(app.web.wait_for_requests("/api/pet", 2)) << "the new account's level is asked for at once";
  EXPECT_EQ(stored_level(app.home, nullptr), nullptr) << "the old account's level is not kept";
}

}  // namespace
