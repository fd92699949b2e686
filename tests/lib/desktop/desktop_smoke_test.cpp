// The real desktop shell (GTK + WebKitGTK) under a private Xvfb, and the start-up
// benchmark of both backends.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/sim_app_env.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

namespace {

using nlohmann::json;
using test_support::ChildProcess;

// The families fontconfig offers for Thai text; empty when Thai would render as boxes.
std::string thai_fonts() {
  std::string out;
  if (FILE* pipe = ::popen("fc-list ':lang=th' family 2>/dev/null", "r")) {
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
    ::pclose(pipe);
  }
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls the log until the text appears or the child ends.
bool wait_for_log(ChildProcess& child, const std::filesystem::path& log, const std::string& text,
                  std::chrono::seconds limit = std::chrono::seconds(90)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(log).find(text) != std::string::npos) return true;
    if (!child.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The environment of the first web process under root; empty when none runs.
std::vector<std::string> web_process_environment(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::vector<pid_t> web;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    auto stat = read_file(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    pid_t pid = std::stoi(name);
    parent[pid] = ppid;
    if (stat.find("(WebKitWebProces)") != std::string::npos) web.push_back(pid);
  }
  for (pid_t pid : web) {
    for (pid_t up = pid; up > 1; up = parent.contains(up) ? parent[up] : 0) {
      if (up != root) continue;
      std::vector<std::string> entries;
      std::istringstream all(read_file("/proc/" + std::to_string(pid) + "/environ"));
      for (std::string entry; std::getline(all, entry, '\0');) entries.push_back(entry);
      return entries;
    }
  }
  return {};
}

struct DesktopHome {
  test_support::TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path runtime = dir.path() / "run";
  std::filesystem::path log = home / "Library/Logs/app.mirn.mac/mirn.log";
  std::filesystem::path marker = home / "Library/Application Support/app.mirn.mac/telemetry.running";
  std::filesystem::path control = dir.path() / "control.sock";

  DesktopHome() {
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  }

  std::map<std::string, std::string> env(const std::string& platform, const std::optional<std::string>& display) {
    auto e = test_support::sim_app_env({.home = home, .runtime = runtime, .control = control, .platform = platform});
    e["MIRN_LOG"] = "debug";
    e["MIRN_TEST_PLACEHOLDER_PAGES"] = "1";
    if (display) e["DISPLAY"] = *display;
    return e;
  }
};

TEST(DesktopSmoke, PagesBridgeTrayCapsuleAndCleanExitUnderXvfb) {
  // Without a Thai font every Thai text of the pages shows as empty boxes.
  ASSERT_NE(thai_fonts(), "") << "no font covers Thai: install fonts-noto-core";
  test_support::Xvfb x;
  DesktopHome h;
  ChildProcess child({MIRN_EXE}, h.env("linux", x.display()), h.dir.path() / "err");
  // The main page invokes a command, gets its answer, emits an event and hears it back.
  ASSERT_TRUE(wait_for_log(child, h.log, "invoke placeholder_echo_received from main")) << child.stderr_text();
  ASSERT_TRUE(wait_for_log(child, h.log, "invoke placeholder_answered from recording_overlay"));
  auto log = read_file(h.log);
  EXPECT_NE(log.find("page loaded in main: mirn://localhost/"), std::string::npos);
  EXPECT_NE(log.find("page loaded in recording_overlay: mirn://localhost/src/overlay/index.html"), std::string::npos);
  // The pages' inline script is refused by the content-security policy.
  EXPECT_NE(log.find("invoke placeholder_inline_blocked from main"), std::string::npos);
  EXPECT_EQ(log.find("placeholder_inline_ran"), std::string::npos);
  EXPECT_EQ(log.find("Failed to create recording overlay panel"), std::string::npos);
  EXPECT_EQ(log.find("capsule panel setting failed"), std::string::npos);
  EXPECT_NE(log.find("main window shown"), std::string::npos);
  // The pages' garbage collector marks on its own thread, with no helper per core waking
  // while the window idles.
  auto web_env = web_process_environment(child.pid());
  EXPECT_NE(std::ranges::find(web_env, "JSC_numberOfGCMarkers=1"), web_env.end()) << web_env.size() << " entries";
  // No session bus here: the tray runs degraded and start-up goes on.
  EXPECT_NE(log.find("No tray host: the tray icon runs degraded"), std::string::npos);
  // Nor a sound server: start-up goes on without audio devices.
  EXPECT_NE(log.find("No PulseAudio server: running without audio devices"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(h.marker));
  // Every invoke settles, also one whose arguments the native side cannot read, and an
  // exit code that is not a number is refused rather than ending the app.
  EXPECT_TRUE(wait_for_log(child, h.log, "invoke placeholder_unreadable_rejected from main"));
  EXPECT_TRUE(wait_for_log(child, h.log, "invoke placeholder_exit_rejected from main"));
  EXPECT_TRUE(child.running());

  // The control socket drives the real shell: commands, events and window state, but no
  // simulated facility.
  ASSERT_TRUE(child.wait_for_file(h.control, std::chrono::seconds(20)));
  test_support::ControlSession session(h.control);
  ASSERT_TRUE(session.connected());
  EXPECT_EQ(session.ask({{"subscribe", true}}), json::parse(R"({"id":1,"resolve":null})"));
  EXPECT_EQ(session.ask({{"sim", "windows"}, {"op", "close"}}), json::parse(R"({"id":2,"reject":"unknown request"})"));
  EXPECT_EQ(session.ask({{"advance_ms", 10}}), json::parse(R"({"id":3,"reject":"unknown request"})"));
  EXPECT_EQ(session.ask({{"invoke", "show_main_window_command"}}), json::parse(R"({"id":4,"resolve":null})"));
  auto windows = session.ask({{"state", "windows"}});
  EXPECT_EQ(windows["resolve"][0], json::parse(R"({"label":"main","visible":true})")) << windows;
  EXPECT_EQ(session.invoke("change_start_hidden_setting", {{"enabled", false}}),
            json::parse(R"({"id":6,"resolve":null})"));
  const auto changed =
      json::parse(R"({"event":"settings-changed","target":null,"payload":{"setting":"start_hidden","value":false}})");
  EXPECT_TRUE(session.wait([&](const json& line) { return line == changed; }));

  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0) << child.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(h.marker));
  EXPECT_NE(read_file(h.log).find("signal 15: exiting"), std::string::npos);
}

TEST(DesktopSmoke, WithoutADisplayTheDesktopBackendExits101) {
  DesktopHome h;
  ChildProcess child({MIRN_EXE}, h.env("linux", std::nullopt), h.dir.path() / "err");
  EXPECT_EQ(child.wait(), 101);
  EXPECT_EQ(child.stderr_text(),
            "mirn: cannot open the X display (set DISPLAY, or run headless with MIRN_PLATFORM=sim)\n");
}

// Start-up time to "main window shown", reported for the closing note.
TEST(StartupBenchmark, TimeToMainWindowShown) {
  test_support::Xvfb x;
  for (std::string platform : {"sim", "linux"}) {
    DesktopHome h;
    auto started = std::chrono::steady_clock::now();
    ChildProcess child({MIRN_EXE}, h.env(platform, x.display()), h.dir.path() / "err");
    ASSERT_TRUE(wait_for_log(child, h.log, "main window shown")) << platform << child.stderr_text();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "[ BENCH    ] start-up to main window shown, " << platform << " backend: " << elapsed.count()
              << " ms\n";
    RecordProperty(platform + "_ms", static_cast<int>(elapsed.count()));
    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(), 0);
  }
}

}  // namespace
