// Start at login on Linux: every state of the Settings switch through the real XDG
// autostart entry in a temporary home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "autostart/autostart.hpp"
#include "logging/facility.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/error_codes.hpp"
#include "support/hostile_paths.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs autostart::state and autostart::apply against a real desktop entry in a temporary home and
// compares the answers, as wire names, with what is left on disk. FixedPaths supplies the home
// folder and the executable's path, and Home wires them to XdgAutostart and GioOpener. The
// environment is shared between tests, so Home's constructor clears XDG_CONFIG_HOME to make the
// entry land below the temporary home. The executable's path matters as much as the switch: it
// decides whether an entry may be written and what its Exec line holds.
class FixedPaths final : public platform::Paths {
 public:
  FixedPaths(fs::path home, fs::path executable) : home_(std::move(home)), executable_(std::move(executable)) {}
  std::optional<fs::path> home() const override { return home_; }
  fs::path executable() const override { return executable_; }

 private:
  fs::path home_;
  fs::path executable_;
};

// A missing file reads as an empty string, because a stream that failed to open yields no
// characters.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole expected file, compared byte for byte. `exec` must already be quoted and escaped as it
// should stand in the file.
std::string entry_for(const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=mirn\nExec=env MIRN_LOGIN_LAUNCH=1 " + exec +
         "\nX-GNOME-Autostart-enabled=true\n";
}

// Members are built in the order they are declared and later ones use earlier ones: `paths` needs
// `dir`, `items` needs `paths` and `opener`, and `deps` needs all three. Keep that order.
struct Home {
  explicit Home(const std::string& executable = "/opt/mirn.app/Contents/MacOS/mirn")
      : paths(dir.path(), executable) {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  test_support::TempDir dir;
  FixedPaths paths;
  platform::linux_impl::GioOpener opener;
  platform::linux_impl::XdgAutostart items{paths, opener, false};
  autostart::AutostartDeps deps{items, paths, opener};
  fs::path entry() const { return dir.path() / ".config/autostart/app.mirn.mac.desktop"; }
  std::string state() const { return std::string(autostart::wire_name(autostart::state(deps))); }
  std::string apply(bool on) const { return std::string(autostart::wire_name(autostart::apply(deps, on))); }
};

TEST(XdgAutostart, OnAndOffWriteAndRemoveTheEntry) {
  Home h;
  EXPECT_EQ(h.state(), "off");
  EXPECT_EQ(h.apply(true), "on");
  EXPECT_EQ(read_file(h.entry()), entry_for("\"/opt/mirn.app/Contents/MacOS/mirn\""));
  EXPECT_EQ(h.state(), "on");
  EXPECT_EQ(h.apply(false), "off");
  EXPECT_FALSE(fs::exists(h.entry()));
  // Turning off what is already off is no error.
  EXPECT_EQ(h.apply(false), "off");
}

TEST(XdgAutostart, AnEntryTheUserSwitchedOffIsNotOverridden) {
  // Either key alone marks the entry as switched off.
  for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    Home h;
    fs::create_directories(h.entry().parent_path());
    // This Exec differs from the one apply writes, so the comparison below would also notice a
    // rewritten entry.
    const std::string edited = "[Desktop Entry]\nType=Application\nName=mirn\nExec=mirn\n" + std::string(off) + "\n";
    std::ofstream(h.entry()) << edited;
    EXPECT_EQ(h.state(), "needs_approval") << off;
    EXPECT_EQ(h.apply(true), "needs_approval") << off;
    EXPECT_EQ(read_file(h.entry()), edited) << off;
    // Turning it off removes it: the user asked for that too.
    EXPECT_EQ(h.apply(false), "off") << off;
    EXPECT_FALSE(fs::exists(h.entry())) << off;
  }
}

TEST(XdgAutostart, PlacesWithoutABundleOrThatMoveChangeNothing) {
  struct Row {
    const char* executable;
    const char* expected;
  };
  // The first three are bundles on a mounted volume, in Downloads and in /tmp; the last path has
  // no .app bundle around it.
  for (auto row : {Row{"/Volumes/mirn/mirn.app/Contents/MacOS/mirn", "move_to_applications"},
                   Row{"/home/u/Downloads/mirn.app/Contents/MacOS/mirn", "move_to_applications"},
                   Row{"/tmp/mirn.app/Contents/MacOS/mirn", "move_to_applications"},
                   Row{"/home/u/src/mirn/build/test/mirn", "dev_build"}}) {
    Home h(row.executable);
    EXPECT_EQ(h.apply(true), row.expected) << row.executable;
    EXPECT_EQ(h.state(), row.expected) << row.executable;
    // Checks the parent folder, as not even an empty autostart folder may be left behind.
    EXPECT_FALSE(fs::exists(h.entry().parent_path())) << row.executable;
  }
}

TEST(XdgAutostart, AnEntryThatCannotBeWrittenAnswersFailed) {
  Home h;
  // A file where the autostart folder belongs: the entry cannot be created, even by root.
  fs::create_directories(h.dir.path() / ".config");
  std::ofstream(h.dir.path() / ".config/autostart") << "not a folder";
  logging::CaptureSink logs;
  EXPECT_EQ(h.apply(true), "failed");
  // Matched only up to the bracket, which leaves the error's own text open.
  EXPECT_TRUE(logs.contains("login item (enabled=true): Err(")) << "warning with the error";
  EXPECT_EQ(h.state(), "off");
}

// Whatever stands in the entry's place is read without waiting, never followed and never
// written through.
TEST(XdgAutostart, WhatStandsInPlaceOfTheEntryIsNeverFollowedOrWaitedFor) {
  using test_support::Hostile;
  for (Hostile kind : test_support::ALL_HOSTILE) {
    Home h;
    ::chmod(h.dir.path().c_str(), 0755);
    fs::create_directories(h.entry().parent_path());
    ::chmod((h.dir.path() / ".config").c_str(), 0755);
    ::chmod(h.entry().parent_path().c_str(), 0755);
    // This is the text that the first test sees as "on" for the same executable, so an "off" below
    // shows that the content was not accepted.
    const std::string kept = entry_for("\"/opt/mirn.app/Contents/MacOS/mirn\"");
    test_support::make_hostile(h.entry(), kind, test_support::Slot::File, kept);
    const char* name = test_support::hostile_name(kind);
    // Not read, so not ours: turning the item off leaves it too.
    std::string state;
    std::string turned_on;
    std::string turned_off;
    // Bundled into one callable because it runs either as another user or under a time limit.
    auto look = [&] {
      state = h.state();
      turned_on = h.apply(true);
      turned_off = h.apply(false);
    };
    // Permission bits do not stop root, so this kind is tried as an ordinary user. The answers are
    // compared inside the lambda and only the verdict comes out.
    if (kind == Hostile::Unreadable) {
      EXPECT_TRUE(test_support::as_unprivileged_user([&] {
        look();
        return state == "off" && turned_on == "failed" && turned_off == "off";
      })) << name;
    } else {
      // ASSERT, because the three strings mean nothing unless look() has finished.
      ASSERT_TRUE(test_support::returns_in_time(look, {h.entry()})) << name << ": the main thread stalled";
      EXPECT_EQ(state, "off") << name;
      EXPECT_EQ(turned_on, "failed") << name;
      EXPECT_EQ(turned_off, "off") << name;
    }
    // An empty text means that what was placed there is unchanged, even after switching on and
    // off.
    EXPECT_EQ(test_support::hostile_changes(h.entry(), kind, test_support::Slot::File, kept), "") << name;
  }
}

TEST(XdgAutostart, ExecQuotesThePathAndRefusesLineBreaks) {
  struct Row {
    const char* folder;  // the bundle's parent folder
    const char* exec;    // "" = refused
  };
  // Two layers of escaping add up. Inside a quoted Exec argument a quote, backtick, dollar or
  // backslash takes a backslash, and the file's string escaping then doubles each backslash. So a
  // dollar gets two backslashes in front and a single backslash becomes four. A percent sign is
  // doubled because alone it starts a field code.
  const Row rows[] = {
      {"/opt/my apps", "\"/opt/my apps/mirn.app/Contents/MacOS/mirn\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b/mirn.app/Contents/MacOS/mirn\""},
      {"/opt/$HOME`x`", "\"/opt/\\\\$HOME\\\\`x\\\\`/mirn.app/Contents/MacOS/mirn\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash/mirn.app/Contents/MacOS/mirn\""},
      {"/opt/100%u", "\"/opt/100%%u/mirn.app/Contents/MacOS/mirn\""},
      {"/opt/x\nHidden=true", ""},
  };
  for (const auto& row : rows) {
    Home h(std::string(row.folder) + "/mirn.app/Contents/MacOS/mirn");
    if (*row.exec) {
      EXPECT_EQ(h.apply(true), "on") << row.folder;
      EXPECT_EQ(read_file(h.entry()), entry_for(row.exec)) << row.folder;
    } else {
      // The line break in the last row would put Hidden=true on a line of its own in the entry, so
      // the write is refused as a whole.
      EXPECT_EQ(h.apply(true), "failed") << row.folder;
      EXPECT_FALSE(fs::exists(h.entry())) << row.folder;
    }
  }
}

TEST(XdgAutostart, ConfigHomeIsUsedOnlyWhenAbsolute) {
  Home h;
  const auto config = h.dir.path() / "cfg";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(h.apply(true), "on");
  EXPECT_TRUE(fs::exists(config / "autostart/app.mirn.mac.desktop"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // The entry written above lies under cfg. A relative value is ignored, so the lookup goes back
  // to .config in the home, where nothing exists yet.
  EXPECT_EQ(h.state(), "off");
  EXPECT_EQ(h.apply(true), "on");
  EXPECT_TRUE(fs::exists(h.entry()));
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(XdgAutostart, ThereIsNoLoginItemsPane) {
  Home h;
  auto opened = autostart::open_login_items_settings(h.deps);
  // ASSERT, because error() may be read only when there is no value.
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "system settings panes do not exist on this system");
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(LinuxPlatformErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(platform::linux_impl::NO_DISPLAY, "display");
}
