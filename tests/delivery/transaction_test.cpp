// The read-receipt paste on the simulated desktop: the transcript lands in the focused
// field and the user's clipboard comes back exactly as it was, unless someone else wrote
// the pasteboard, the user asked to keep the transcript, or nobody read it.
#include <gtest/gtest.h>

#include "delivery/destination.hpp"
#include "delivery/paste_routine.hpp"
#include "delivery/paste_tx.hpp"
#include "delivery/texts.hpp"
#include "delivery_fixture.hpp"
#include "logging/facility.hpp"

namespace {

using namespace delivery_test;
using platform::PasteboardItem;

// Follows a read-receipt paste from publishing the transcript to settling, on a simulated clock.
// The paste call returns while the transaction is still pending; run_for then moves time on so
// that it can settle, and the tests check the field, pasteboard, log and notices. The outcome
// depends on who read the item, whether the pasteboard is still owned, and the clipboard setting.
// The clipboard below mixes several items and types; its binary entry needs the explicit length of
// 10 because it contains a zero byte.
const std::vector<PasteboardItem> RICH_CLIPBOARD = {
    PasteboardItem{{{"public.utf8-plain-text", "สวัสดี rich"}, {"public.rtf", "{\\rtf1 rich}"}, {"public.html", "<b>rich</b>"}}},
    PasteboardItem{{{"public.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10)}}},
    PasteboardItem{{{"public.file-url", "file:///Users/me/a.txt"}}},
};


// The target is read inside the main-thread call, immediately before the paste, so it matches the
// focus at that moment. The text is always sent as the last piece.
std::expected<void, std::string> paste(Fixture& f, const std::string& text) {
  return f.on_main([&f, text] { return delivery::clipboard::paste_transcript(f.core, text, true, f.target_now()); });
}

TEST(ReliablePaste, PastedTextLandsAndEveryKindOfClipboardComesBack) {
  const std::vector<std::pair<std::string, std::vector<PasteboardItem>>> clipboards = {
      {"plain text", {text_item("just text")}},
      {"several items and types", RICH_CLIPBOARD},
      {"empty clipboard", {}},
  };
  for (const auto& [name, items] : clipboards) {
    SCOPED_TRACE(name);
    Fixture f;
    // The field starts with text, so "Hello world" shows that the paste inserts and does not
    // replace.
    f.focus_text("com.example.notes", 501, "Hello ");
    f.board.user_copy_items(items);
    logging::CaptureSink logs;

    ASSERT_TRUE(paste(f, "world"));
    f.run_for(1s);

    EXPECT_EQ(f.field_value(), "Hello world");
    // Holds for the empty clipboard too: restoring it must leave no items, not an empty text item.
    EXPECT_EQ(f.clipboard(), items);
    EXPECT_TRUE(logs.contains("[reliable-paste] restored previous clipboard"));
    EXPECT_TRUE(logs.contains("[reliable-paste] settling: reads went quiet"));
    EXPECT_EQ(f.core->receipts.load(), 1u);
    EXPECT_TRUE(f.host.notices.empty());
  }
}

TEST(ReliablePaste, HistoryToolReadingTheConcealedItemIsNoReceipt) {
  Fixture f;
  f.focus_text();
  f.board.set_history_tool("history");
  // The target takes the chord but does not read the pasteboard, which leaves the history tool as
  // the only reader.
  f.desktop.set_reads_on_paste(false);
  logging::CaptureSink logs;

  ASSERT_TRUE(paste(f, "secret words"));
  f.run_for(1400ms);
  EXPECT_TRUE(f.host.capsule.empty()) << "no verdict before 1.5 s";
  // 1400 ms plus 200 ms passes the 1.5 s limit, so the verdict has to fall within this step.
  f.run_for(200ms);

  EXPECT_EQ(f.core->receipts.load(), 0u);
  EXPECT_EQ(f.field_value(), "");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("secret words")})
      << "the transcript stays as plain text for the user to paste";
  EXPECT_TRUE(logs.contains("[reliable-paste] settling: no read within 1.5 s, transcript left on clipboard"));
  EXPECT_TRUE(logs.contains("paste_delivery outcome=copy reason=no_receipt"));
  EXPECT_EQ(f.host.telemetry, std::vector<std::string>{"paste_failed no_receipt"});
  EXPECT_EQ(f.host.capsule, (std::vector<std::string>{std::string("notice ") + delivery::texts::NO_RECEIPT}));
  const auto reads = f.sim.recorder.details("pasteboard.read");
  // Shows that the history tool did read the text, so the zero receipts above come from its read
  // being discounted and not from a lack of reads.
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "history public.utf8-plain-text"), 1);
}

TEST(ReliablePaste, HistoryToolReadDoesNotCountWhenTheTargetAlsoReads) {
  Fixture f;
  f.focus_text();
  f.board.set_history_tool("history");
  ASSERT_TRUE(paste(f, "dictated"));
  f.run_for(1s);
  // Two readers, one receipt: only the target's read is counted.
  EXPECT_EQ(f.core->receipts.load(), 1u);
  EXPECT_EQ(f.field_value(), "dictated");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)});
}

TEST(ReliablePaste, UserCopyDuringTheTransactionWinsOverTheRestore) {
  Fixture f;
  f.focus_text();
  logging::CaptureSink logs;
  ASSERT_TRUE(paste(f, "dictated"));
  // Runs after the paste has returned but before the clock moves on, so the copy falls inside the
  // pending transaction.
  f.on_main([&f] {
    f.board.user_copy("copied meanwhile");
    return 0;
  });
  f.run_for(1s);
  EXPECT_EQ(f.field_value(), "dictated");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("copied meanwhile")});
  EXPECT_TRUE(logs.contains("[reliable-paste] settling: clipboard ownership lost"));
  EXPECT_TRUE(logs.contains("[reliable-paste] clipboard changed externally; leaving it untouched"));
}

TEST(ReliablePaste, SecondPasteSettlesTheFirstBeforeTakingItsSnapshot) {
  Fixture f;
  f.focus_text();
  // With no read, the first paste is still waiting for its receipt when the second one starts.
  f.desktop.set_reads_on_paste(false);
  ASSERT_TRUE(paste(f, "first"));
  f.desktop.set_reads_on_paste(true);
  // If the first were not settled beforehand, this paste would take "first" as the user's
  // clipboard and later restore that.
  ASSERT_TRUE(paste(f, "second"));
  // Longer than the 1.5 s receipt limit, so a leftover timer of the first paste would have shown
  // its notice by now.
  f.run_for(2s);
  EXPECT_EQ(f.field_value(), "second");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)})
      << "the user's clipboard, not the first transcript, is what comes back";
  EXPECT_TRUE(f.host.notices.empty());
  EXPECT_TRUE(f.host.capsule.empty()) << "the superseded paste shows no notice";
}

TEST(ReliablePaste, CopyToClipboardLeavesThePlainTranscriptAfterAProvenPaste) {
  Fixture f;
  f.focus_text();
  // A proven read normally leads to a restore; with this setting the plain transcript is left in
  // place of the old clipboard.
  f.set([](settings::AppSettings& s) { s.clipboard_handling = settings::ClipboardHandling::CopyToClipboard; });
  ASSERT_TRUE(paste(f, "keep me"));
  f.run_for(1s);
  EXPECT_EQ(f.field_value(), "keep me");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("keep me")}) << "no marker types are left";
}

TEST(ReliablePaste, ReaderThatNeverGoesQuietSettlesAtTheTransactionLimit) {
  Fixture f;
  f.focus_text();
  logging::CaptureSink logs;
  ASSERT_TRUE(paste(f, "x"));
  // Reads every 100 ms, so the reads never pause long enough to count as quiet. 70 rounds come to
  // about 7 s and 10 more to about 8 s, where the limit ends the wait.
  auto read_for = [&f](int times) {
    for (int i = 0; i < times; ++i) {
      f.on_main([&f] { return f.board.read_as("poller"); });
      f.run_for(100ms);
    }
  };
  read_for(70);
  EXPECT_FALSE(logs.contains("[reliable-paste] restored previous clipboard")) << "still pending before 8 s";
  read_for(10);
  // Settling at the limit logs the same reason as real quiet, so it is the elapsed time that tells
  // the two apart here.
  EXPECT_TRUE(logs.contains("[reliable-paste] settling: reads went quiet"));
  EXPECT_TRUE(logs.contains("[reliable-paste] restored previous clipboard"));
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)});
}

TEST(ReliablePaste, FailedChordWithNoReadsGivesTheNoticeAtOnceAndReleasesTheModifier) {
  Fixture f;
  f.focus_text();
  f.desktop.fail_key_step(2);  // the V click
  logging::CaptureSink logs;
  // The paste still reports success: a failed chord is handled inside the transaction and ends in
  // the notice, not in an error to the caller.
  ASSERT_TRUE(paste(f, "lost?"));
  // Far shorter than 1.5 s: with the chord failed and nothing read, there is no receipt worth
  // waiting for.
  f.run_for(20ms);
  EXPECT_EQ(f.desktop.key_log(), (platform::sim::SimKeyLog{"press 55", "release 55"}));
  EXPECT_TRUE(logs.contains("[reliable-paste] failed to send paste chord: Failed to click V key:"));
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("lost?")});
  EXPECT_EQ(f.host.capsule, (std::vector<std::string>{std::string("notice ") + delivery::texts::NO_RECEIPT}));
}

TEST(ReliablePaste, RefusedPublicationFallsBackToTheLegacyPaste) {
  Fixture f;
  f.focus_text();
  // Makes the pasteboard refuse the reliable paste's declaration. The legacy paste that follows
  // still gets its text onto the clipboard.
  f.board.script_declare_answer(0);
  logging::CaptureSink logs;
  ASSERT_TRUE(paste(f, "legacy"));
  f.run_for(200ms);
  EXPECT_TRUE(logs.contains("Reliable paste unavailable (declareTypes:owner: failed); falling back to legacy paste"));
  EXPECT_EQ(f.field_value(), "legacy");
  EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("legacy")})
      << "a legacy paste leaves the transcript on the clipboard";
}

}  // namespace
