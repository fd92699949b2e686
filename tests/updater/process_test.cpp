// The self-update in the built program, driven through its control socket against the
// stand-in update endpoint over TLS, with packages signed by a key made for the run. The
// program runs from a bundle in a temporary folder, as an installed copy does.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "gtest/gtest.h"
#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/minisign_signer.hpp"
#include "support/sim_app_env.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"
#include "support/ustar.hpp"
#include "support/wait.hpp"
#include "utils/base64.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::ControlSession;
using test_support::standins::WebReply;

constexpr const char* ENDPOINT = "/api/desktop/update/linux/x86_64/4.0.0";
constexpr const char* PACKAGE_PATH = "/downloads/mirn-4.1.0.tar";

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the bundle folder holds: every file with its size, so that a changed tree shows.
std::map<std::string, std::uintmax_t> tree(const fs::path& bundle) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), bundle).string()] = entry.file_size();
  }
  return files;
}

// Names beside the bundle other than the bundle itself (replaced copies, unpack folders).
std::vector<std::string> leftovers(const fs::path& bundle) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(bundle.parent_path())) {
    if (entry.path() != bundle) names.push_back(entry.path().filename().string());
  }
  return names;
}

// The answer to `request`; channel frames and events that come first are kept in `seen`.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  return json{{"version", version},
              {"notes", "Faster start"},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"url", url},
              {"signature", signature}}
      .dump();
}

class UpdaterProcess : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    install_bundle();
  }

  // The running build as an installed app: the program and its resources in a bundle.
  void install_bundle() {
    fs::create_directories(bundle_ / "Contents/MacOS");
    fs::create_directories(bundle_ / "Contents/Resources");
    std::error_code error;
    fs::create_hard_link(MIRN_EXE, executable_, error);
    if (error) fs::copy_file(MIRN_EXE, executable_);
    fs::copy(fs::path(MIRN_EXE).parent_path() / "resources", bundle_ / "Contents/Resources/resources",
             fs::copy_options::recursive);
    std::ofstream(bundle_ / "Contents/Resources/old-notes.txt") << "4.0.0";
  }

  // Version 4.1.0 as a package: a new file, and the same program with its resources when
  // it must start (else a small stand-in program).
  // The built program without its debug sections: with them a test build outgrows the
  // updater's limit for a package, which a released build never comes near.
  std::string runnable_program() const {
    const auto stripped = dir_.path() / "mirn.stripped";
    const std::string command = "objcopy --strip-debug '" + std::string(MIRN_EXE) + "' '" + stripped.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read(stripped);
  }

  std::string package(bool runnable) const {
    std::vector<test_support::TarEntry> entries = {
        {"mirn.app/", '5', "", 0755},
        {"mirn.app/Contents/MacOS/mirn", '0', runnable ? runnable_program() : "#!/bin/sh\n", 0755},
        {"mirn.app/Contents/Resources/new-notes.txt", '0', "4.1.0", 0644},
    };
    for (const auto& file : fs::directory_iterator(fs::path(MIRN_EXE).parent_path() / "resources")) {
      entries.push_back(
          {"mirn.app/Contents/Resources/resources/" + file.path().filename().string(), '0', read(file.path()), 0644});
    }
    return test_support::ustar(entries);
  }

  void publish(const std::string& version, const std::string& package, const std::string& signature) {
    web_.set("GET", ENDPOINT, {.body = manifest(version, web_.origin() + PACKAGE_PATH, signature)});
    web_.set("GET", PACKAGE_PATH, {.body = package, .content_type = "application/octet-stream"});
  }

  std::map<std::string, std::string> environment(bool with_control = true) const {
    auto env = test_support::sim_app_env({.home = home_,
                                          .runtime = runtime_,
                                          .control = with_control ? control_ : fs::path(),
                                          .origin = web_.origin(),
                                          .ca_file = test_support::tls::TestPki::get().ca_file()});
    env["MIRN_TEST_UPDATER_PUBKEY"] = key_.public_key_base64();
    return env;
  }

  std::unique_ptr<test_support::ChildProcess> start(const fs::path& program, std::map<std::string, std::string> env) {
    auto child = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{program.string()}, env,
                                                              dir_.path() / "err");
    EXPECT_TRUE(child->wait_for_file(control_, std::chrono::seconds(20))) << child->stderr_text();
    return child;
  }

  test_support::TempDir dir_;
  fs::path home_ = dir_.path() / "home";
  fs::path runtime_ = dir_.path() / "run";
  fs::path control_ = dir_.path() / "control.sock";
  fs::path bundle_ = dir_.path() / "Applications/mirn.app";
  fs::path executable_ = bundle_ / "Contents/MacOS/mirn";
  test_support::standins::WebStandin web_;
  test_support::MinisignSigner key_;
};

TEST_F(UpdaterProcess, ChecksDownloadsInstallsAndRestartsIntoTheUpdate) {
  const auto pkg = package(true);
  publish("4.1.0", pkg, utils::base64_encode(key_.sign(pkg, "timestamp:1 version=4.1.0")));
  auto child = start(executable_, environment());
  auto client = std::make_unique<ControlSession>(control_);
  ASSERT_TRUE(client->connected());

  auto found = client->invoke("plugin:updater|check");
  ASSERT_TRUE(found.contains("resolve")) << found;
  const auto rid = found["resolve"]["rid"];
  EXPECT_EQ(found["resolve"]["version"], "4.1.0");
  EXPECT_EQ(found["resolve"]["currentVersion"], "4.0.0");
  EXPECT_EQ(found["resolve"]["date"], "2026-12-01T00:00:00Z");
  EXPECT_EQ(found["resolve"]["body"], "Faster start");
  EXPECT_EQ(web_.requests(ENDPOINT).size(), 1u);

  auto downloaded = client->invoke("plugin:updater|download", {{"rid", rid}, {"onEvent", {{"__channel", 7}}}});
  ASSERT_TRUE(downloaded.contains("resolve") && downloaded["resolve"].is_number()) << downloaded;
  // Every line between the check's answer and the download's is a frame of the channel.
  std::vector<json> frames;
  bool after_check = false;
  for (const auto& line : client->lines()) {
    if (line == downloaded) break;
    if (after_check) frames.push_back(line);
    after_check = after_check || line == found;
  }
  // Started with the length, chunks adding up to it, Finished, the end marker: in order.
  ASSERT_GE(frames.size(), 4u);
  std::uint64_t received = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]["channel"], 7);
    EXPECT_EQ(frames[i]["index"], i);
    if (i > 0 && i + 2 < frames.size()) {
      EXPECT_EQ(frames[i]["message"]["event"], "Progress");
      received += frames[i]["message"]["data"]["chunkLength"].get<std::uint64_t>();
    }
  }
  EXPECT_EQ(frames.front()["message"], json({{"event", "Started"}, {"data", {{"contentLength", pkg.size()}}}}));
  EXPECT_EQ(received, pkg.size());
  EXPECT_EQ(frames[frames.size() - 2]["message"], json({{"event", "Finished"}}));
  EXPECT_EQ(frames.back()["end"], true);
  // Nothing is installed by a download alone.
  EXPECT_TRUE(fs::exists(bundle_ / "Contents/Resources/old-notes.txt"));

  auto installed = client->invoke("plugin:updater|install", {{"rid", rid}, {"updateRid", downloaded["resolve"]}});
  EXPECT_EQ(installed, json::parse(R"({"id":3,"resolve":null})"));
  EXPECT_EQ(read(bundle_ / "Contents/Resources/new-notes.txt"), "4.1.0");
  EXPECT_FALSE(fs::exists(bundle_ / "Contents/Resources/old-notes.txt"));
  EXPECT_EQ(leftovers(bundle_).size(), 1u);  // the replaced copy, until the next start

  // The restart runs the bundle's new program in this process, which takes the instance
  // lock back and clears the replaced copy away.
  client->send({{"invoke", "plugin:process|restart"}, {"args", json::object()}});
  EXPECT_TRUE(client->wait_closed());
  client.reset();
  // The new program answers once its start-up is done; until then connections may fail.
  json version;
  test_support::wait_until(
      [&] {
        ControlSession probe(control_);
        if (probe.connected()) version = probe.invoke("plugin:app|version");
        return !version.is_null();
      },
      {}, std::chrono::seconds(30), std::chrono::milliseconds(50));
  EXPECT_EQ(version, json::parse(R"({"id":1,"resolve":"4.0.0"})"))
      << child->stderr_text() << read(home_ / "Library/Logs/app.mirn.mac/mirn.log");
  EXPECT_TRUE(child->running());
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child->pid()) + "/exe"), executable_);
  EXPECT_EQ(leftovers(bundle_), std::vector<std::string>{});

  // A second launch now hands over to the restarted process.
  test_support::ChildProcess second({executable_.string()}, environment(false), dir_.path() / "err2");
  EXPECT_EQ(second.wait(), 0) << second.stderr_text();
  EXPECT_TRUE(child->running());
}

// A quit while the package trickles in from a slow server, which would take minutes to
// send it, ends the download and the app within seconds; nothing is installed.
TEST_F(UpdaterProcess, AQuitEndsADownloadFromASlowServer) {
  const auto pkg = package(false);
  publish("4.1.0", pkg, utils::base64_encode(key_.sign(pkg, "timestamp:1 version=4.1.0")));
  web_.set("GET", PACKAGE_PATH,
           {.body = pkg, .content_type = "application/octet-stream", .trickle = std::chrono::seconds(1)});
  auto child = start(executable_, environment());
  ControlSession client(control_);
  ASSERT_TRUE(client.connected());
  auto found = client.invoke("plugin:updater|check");
  ASSERT_TRUE(found.contains("resolve")) << found;
  (void)client.send({{"invoke", "plugin:updater|download"}, {"args", {{"rid", found["resolve"]["rid"]}}}});
  ASSERT_TRUE(web_.wait_for_requests(PACKAGE_PATH, 1)) << child->stderr_text();
  EXPECT_LT(test_support::quit_time(*child), test_support::QUIT_BOUND);
  EXPECT_EQ(child->wait(), 0) << child->stderr_text();
  EXPECT_TRUE(fs::exists(bundle_ / "Contents/Resources/old-notes.txt"));
}

TEST_F(UpdaterProcess, RefusedUpdatesLeaveTheInstalledAppUntouched) {
  const auto pkg = package(false);
  const test_support::MinisignSigner stranger;
  const auto good = utils::base64_encode(key_.sign(pkg, "timestamp:1 version=4.1.0"));
  auto child = start(executable_, environment());
  ControlSession client(control_);
  ASSERT_TRUE(client.connected());
  const auto before = tree(bundle_);

  struct Case {
    const char* name;
    std::function<void()> publish;
    json check;                 // the expected resolve of check
    const char* install_error;  // a text the refusal holds; null when check finds nothing
  };
  const Case cases[] = {
      {"no update (204)", [&] { web_.set("GET", ENDPOINT, {.status = 204, .body = ""}); }, nullptr, nullptr},
      {"not newer", [&] { publish("4.0.0", pkg, good); }, nullptr, nullptr},
      {"signed by another key",
       [&] { publish("4.1.0", pkg, utils::base64_encode(stranger.sign(pkg, "timestamp:1 version=4.1.0"))); }, "4.1.0",
       "key_mismatch"},
      {"signature of other bytes",
       [&] { publish("4.1.0", pkg, utils::base64_encode(key_.sign(pkg + "x", "timestamp:1 version=4.1.0"))); }, "4.1.0",
       "bad_signature"},
      {"signature of another version",
       [&] { publish("4.1.0", pkg, utils::base64_encode(key_.sign(pkg, "timestamp:1 version=4.0.9"))); }, "4.1.0",
       "version_mismatch"},
      {"truncated download",
       [&] {
         publish("4.1.0", pkg, good);
         web_.set("GET", PACKAGE_PATH, {.body = pkg, .content_type = "application/octet-stream", .drop = true});
       },
       "4.1.0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.publish();
    auto found = client.invoke("plugin:updater|check");
    ASSERT_TRUE(found.contains("resolve")) << found;
    if (c.check.is_null()) {
      EXPECT_TRUE(found["resolve"].is_null()) << found;
    } else {
      EXPECT_EQ(found["resolve"]["version"], c.check);
      auto refused = client.invoke("plugin:updater|download_and_install", {{"rid", found["resolve"]["rid"]}});
      ASSERT_TRUE(refused.contains("reject")) << refused;
      EXPECT_NE(refused["reject"].get<std::string>().find(c.install_error), std::string::npos) << refused;
    }
    EXPECT_EQ(tree(bundle_), before);
    EXPECT_EQ(leftovers(bundle_), std::vector<std::string>{});
  }

  // Handles are this process's own: unknown and closed ones are refused.
  publish("4.1.0", pkg, good);
  auto found = client.invoke("plugin:updater|check");
  const auto rid = found["resolve"]["rid"];
  const std::pair<json, const char*> refusals[] = {
      {{{"invoke", "plugin:updater|install"}, {"args", {{"rid", rid}, {"updateRid", 999}}}}, "unknown download handle"},
      {{{"invoke", "plugin:updater|download"}, {"args", {{"rid", "1"}}}}, "unknown update handle"},
      {{{"invoke", "plugin:resources|close"}, {"args", {{"rid", rid}}}}, nullptr},
      {{{"invoke", "plugin:resources|close"}, {"args", {{"rid", rid}}}}, "unknown handle"},
      {{{"invoke", "plugin:updater|download_and_install"}, {"args", {{"rid", rid}}}}, "unknown update handle"},
  };
  for (const auto& [request, error] : refusals) {
    auto answer = client.ask(request);
    if (error) {
      EXPECT_EQ(answer["reject"], error) << request;
    } else {
      EXPECT_EQ(answer["resolve"], nullptr) << request;
    }
  }
  EXPECT_EQ(tree(bundle_), before);
}

TEST_F(UpdaterProcess, UnderTheUpdateLockNothingIsAskedOrInstalled) {
  const auto pkg = package(false);
  publish("4.1.0", pkg, utils::base64_encode(key_.sign(pkg, "timestamp:1 version=4.1.0")));
  const std::pair<const char*, std::function<std::unique_ptr<test_support::ChildProcess>()>> runs[] = {
      {"switched off",
       [&] {
         auto env = environment();
         env["MIRN_DISABLE_UPDATER"] = "1";
         return start(executable_, env);
       }},
      {"outside a bundle", [&] { return start(MIRN_EXE, environment()); }},
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    auto child = run();
    {
      ControlSession client(control_);
      ASSERT_TRUE(client.connected());
      EXPECT_EQ(client.invoke("plugin:updater|check"),
                json::parse(R"({"id":1,"reject":"updates are locked on this installation"})"));
    }
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait(), 0) << child->stderr_text();
    fs::remove(control_);
  }
  EXPECT_TRUE(web_.requests(ENDPOINT).empty());
  EXPECT_TRUE(fs::exists(bundle_ / "Contents/Resources/old-notes.txt"));
}

}  // namespace
