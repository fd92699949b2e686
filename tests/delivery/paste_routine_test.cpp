// The paste routine's other paths: legacy paste, direct typing, none, the external
// script, and the per-piece switches (trailing space, auto-submit).
#include "delivery/paste_routine.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "delivery_fixture.hpp"
#include "logging/facility.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace delivery_test;
using platform::PasteboardItem;
using settings::PasteMethod;


// Runs paste_transcript with settings that lead away from the read-receipt paste, then checks the
// field, clipboard, submits and key log. This helper reads the target before entering the main
// thread, so a focus change scheduled for the middle of a paste is judged against the target held
// at the start. Changes meant to happen during a paste must be queued with after() before the
// helper is called. Script runs use run_script instead, which builds its own core on the real
// clock but keeps the fixture's settings, clipboard and host.
std::expected<void, std::string> paste(Fixture& f, const std::string& text, bool is_last = true) {
  auto target = f.target_now();
  return f.on_main(
      [&f, text, is_last, target] { return delivery::clipboard::paste_transcript(f.core, text, is_last, target); });
}

// Both switches are on in all four runs, so the difference comes from is_last alone: "hi" stays
// "hi" with no submit for an earlier piece, and becomes "hi " with one Return for the last.
TEST(PasteRoutine, TrailingSpaceAndAutoSubmitApplyToTheLastPieceOnly) {
  for (const PasteMethod method : {PasteMethod::CtrlV, PasteMethod::Direct}) {
    for (const bool last : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(method)) + (last ? " last" : " not last"));
      Fixture f;
      f.focus_text();
      f.set([method](settings::AppSettings& s) {
        s.paste_method = method;
        s.append_trailing_space = true;
        s.auto_submit = true;
      });
      ASSERT_TRUE(paste(f, "hi", last));
      // Simulated time has to pass before the check, so that a submit sent after a delay would
      // also be seen.
      f.run_for(1s);
      EXPECT_EQ(f.field_value(), last ? "hi " : "hi");
      EXPECT_EQ(f.desktop.submits(), last ? std::vector<std::string>{"return"} : std::vector<std::string>{});
    }
  }
}

TEST(PasteRoutine, VoiceCommandAndSelectionDictationsNeverAutoSubmit) {
  Fixture f;
  f.focus_text();
  f.set([](settings::AppSettings& s) { s.auto_submit = true; });
  // The flag stays set until the simulated second is over, so a submit decided late would still
  // find it on.
  f.core->state->COMMAND_MODE = true;
  ASSERT_TRUE(paste(f, "edit"));
  f.run_for(1s);
  f.core->state->COMMAND_MODE = false;
  EXPECT_EQ(f.field_value(), "edit");
  EXPECT_TRUE(f.desktop.submits().empty());
}

TEST(PasteRoutine, NoneDeliversNothingButStillCopiesWhenAsked) {
  Fixture f;
  f.focus_text();
  f.set([](settings::AppSettings& s) {
    s.paste_method = PasteMethod::None;
    // Switched on to show that method None suppresses the submit key as well: the key log below
    // must be empty.
    s.auto_submit = true;
    s.clipboard_handling = settings::ClipboardHandling::CopyToClipboard;
  });
  ASSERT_TRUE(paste(f, "kept"));
  f.run_for(200ms);
  EXPECT_TRUE(f.desktop.key_log().empty());
  EXPECT_EQ(f.field_value(), "");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("kept")});
  EXPECT_EQ(f.host.spans, std::vector<bool>{false});
}

TEST(PasteRoutine, LegacyPasteLeavesTheTranscriptButNeverOverwritesAnotherWriter) {
  {
    Fixture f;
    f.focus_text();
    f.set([](settings::AppSettings& s) { s.reliable_paste = false; });
    ASSERT_TRUE(paste(f, "legacy"));
    // Checked without running the clock any further: the legacy path has already pasted when it
    // returns.
    EXPECT_EQ(f.field_value(), "legacy");
    EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("legacy")});
  }
  {
    Fixture f;
    f.focus_text();
    f.set([](settings::AppSettings& s) { s.reliable_paste = false; });
    // Lands in the delay between writing the transcript and sending the chord. The routine finds
    // it no longer owns the pasteboard, sends no keys and leaves the newer copy alone.
    f.after(30ms, [&f] { f.board.user_copy("copied during the delay"); });
    auto pasted = paste(f, "legacy");
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), "clipboard ownership changed before paste");
    EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("copied during the delay")});
    EXPECT_TRUE(f.desktop.key_log().empty());
  }
  {
    Fixture f;
    f.focus_text();
    f.set([](settings::AppSettings& s) { s.reliable_paste = false; });
    // Focus moves to another application in the same delay. Nobody else has written the pasteboard
    // here, so the routine still owns it and can put the original back, unlike in the case above.
    f.after(30ms, [&f] { f.desktop.focus({"com.example.chat", 502, "AXTextField", "", ""}); });
    auto pasted = paste(f, "legacy");
    ASSERT_FALSE(pasted);
    EXPECT_EQ(pasted.error(), delivery::PASTE_GUARD_ERROR);
    EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)}) << "the user's clipboard is put back";
  }
}

TEST(PasteRoutine, WithoutAccessibilityNothingTouchesThePasteboard) {
  Fixture f;
  f.focus_text();
  // Taken while the desktop is still trusted. The paste helper would read the target after access
  // is withdrawn, so this test calls paste_transcript itself.
  const auto target = f.target_now();
  f.desktop.set_trusted(false);
  logging::CaptureSink logs;
  // The guard itself needs accessibility: the routine stops at its first step.
  auto pasted = f.on_main([&f, target] { return delivery::clipboard::paste_transcript(f.core, "x", true, target); });
  ASSERT_FALSE(pasted);
  EXPECT_TRUE(f.sim.recorder.details("pasteboard.declare_types").empty());
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)});
}

// --- the external script -----------------------------------------------------------

struct Script {
  // Must stay the first member: path and out are initialised from it, in declaration order.
  test_support::TempDir dir;
  std::filesystem::path path = dir.path() / "paste.sh";
  std::filesystem::path out = dir.path() / "got.txt";

  explicit Script(const std::string& body, mode_t mode = 0700) {
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before it is run. The mode is set by a separate chmod, which the umask does not reduce, so
    // 0777 really means writable by others.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), mode);
  }
  // Returns an empty string when the script never wrote its output file.
  std::string received() const {
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// A child process runs in real time, so its deadline is watched on the real clock here;
// the script path sleeps nowhere else, so it runs on the test thread.
std::expected<void, std::string> run_script(Fixture& f, const std::optional<std::string>& path,
                                            const std::string& text) {
  f.set([path](settings::AppSettings& s) {
    s.paste_method = PasteMethod::ExternalScript;
    s.external_script_path = path;
  });
  // Shares f.core->settings, so the method and path set just above are the ones this core works
  // with.
  auto core = std::make_shared<delivery::Core>(f.sim.desktop.facilities(), f.sim.clipboard, utils::real_clock(),
                                               f.host, f.core->settings, "app.mirn.mac");
  return delivery::clipboard::paste_transcript(core, text, true, f.target_now());
}

TEST(ExternalScript, GetsTheTextAsItsOnlyArgumentWithoutAShell) {
  Fixture f;
  f.focus_text();
  // The script writes its argument count and first argument to got.txt in its own folder, which it
  // finds from $0; that is the file received() reads.
  Script script("printf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/got.txt\"");
  auto ran = run_script(f, script.path.string(), "it's $HOME; `rm -rf /`");
  ASSERT_TRUE(ran) << ran.error();
  // The leading 1 shows that the text arrived as a single argument despite its spaces and
  // semicolon. $HOME and the backticks come through unexpanded, as no shell parsed them.
  EXPECT_EQ(script.received(), "1|it's $HOME; `rm -rf /`");
}

TEST(ExternalScript, FailuresNameTheScriptAndHowItEnded) {
  Fixture f;
  f.focus_text();
  Script exits("exit 3");
  // The script kills its own shell. A process ended by a signal has no exit code, hence "None" in
  // the message where exits gives "Some(3)".
  Script killed("kill -9 $$");
  // The body would succeed, so the error in its row can only come from the permission check made
  // before the script starts.
  Script writable("exit 0", 0777);
  // The folder exists and only the file is missing, which gives the plain "No such file" error.
  const std::string missing = (exits.dir.path() / "nope.sh").string();
  // An unset path and an empty one are treated alike. The relative path is refused for its form,
  // before the file is looked for.
  const std::vector<std::pair<std::optional<std::string>, std::string>> rows = {
      {std::nullopt, "External script path is not configured"},
      {std::string(), "External script path is not configured"},
      {exits.path.string(), "External script '" + exits.path.string() + "' failed with exit code Some(3)"},
      {killed.path.string(), "External script '" + killed.path.string() + "' failed with exit code None"},
      {missing, "Failed to execute external script '" + missing + "': No such file or directory"},
      {writable.path.string(),
       "Failed to execute external script '" + writable.path.string() + "': the file is writable by others"},
      {"relative.sh", "Failed to execute external script 'relative.sh': the path is not absolute"},
  };
  for (const auto& [path, error] : rows) {
    auto ran = run_script(f, path, "text");
    ASSERT_FALSE(ran) << error;
    EXPECT_EQ(ran.error(), error);
  }
}

}  // namespace
