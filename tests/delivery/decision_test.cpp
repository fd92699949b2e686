// The delivery decision on the simulated desktop: what the user sees for each reason to
// copy instead of pasting, and the chunked paste into terminals.
#include <gtest/gtest.h>

#include "delivery/deliver.hpp"
#include "delivery/delivery_threads.hpp"
#include "delivery/texts.hpp"
#include "delivery_fixture.hpp"
#include "logging/facility.hpp"
#include "utils/error_codes.hpp"

namespace {

using namespace delivery_test;
using platform::PasteboardItem;

// These two values equal the defaults of Fixture::focus_text, so a case calling f.focus_text()
// without arguments gets a field in the same app and process.
constexpr const char* NOTES = "com.example.notes";
constexpr int NOTES_PID = 501;

// One run of the table test below. at_start changes the desktop before the bundle id and
// destination are captured, meanwhile changes it after the capture and before the delivery.
struct Case {
  std::string name;
  // Prepares the desktop before the dictation starts (a text field is focused already).
  std::function<void(Fixture&)> at_start;
  // What changes while the user speaks.
  std::function<void(Fixture&)> meanwhile;
  // Set for a voice edit: the text that was selected when the edit began. If it no longer matches,
  // the result is copied and not pasted.
  std::optional<std::string> expected_selection;
  std::string log;
  const char* notice;  // nullptr: pasted
  // The complete list in order, so an additional event fails the case as well.
  std::vector<std::string> telemetry;
};

TEST(Delivery, EachRefusalCopiesWithItsNoticeAndEveryPasteLandsInTheCapturedField) {
  auto none = [](Fixture&) {};
  // Rows differ in which hook they use. A password field is already there at the capture, while a
  // switch of app, field or window comes after it. With nothing focused at the start, a field that
  // appears later is still refused, because there is no captured field to compare it with.
  const std::vector<Case> cases = {
      {"same field still focused", none, none, std::nullopt, "paste_delivery outcome=dispatched route=external",
       nullptr, {"once first_paste"}},
      {"password field",
       [](Fixture& f) { f.desktop.focus({NOTES, NOTES_PID, "AXTextField", "AXSecureTextField", ""}); }, none,
       std::nullopt, "paste_delivery outcome=copy reason=secure_field", delivery::texts::SECURE_FIELD,
       {"paste_failed secure_field"}},
      {"user switched to another app", none,
       [](Fixture& f) { f.desktop.focus({"com.example.chat", 502, "AXTextField", "", ""}); }, std::nullopt,
       "paste_delivery outcome=copy reason=app_changed", delivery::texts::APP_CHANGED, {"app_switched_before_paste"}},
      {"another field of the same window", none,
       [](Fixture& f) { f.desktop.focus_element(f.desktop.add_element("AXTextField")); }, std::nullopt,
       "paste_delivery outcome=copy reason=destination_FieldChanged", delivery::texts::FIELD_CHANGED,
       {"app_switched_before_paste"}},
      {"a field in another window", none,
       [](Fixture& f) { f.desktop.focus({NOTES, NOTES_PID, "AXTextField", "", "", true}); }, std::nullopt,
       "paste_delivery outcome=copy reason=destination_WindowChanged", delivery::texts::FIELD_CHANGED,
       {"app_switched_before_paste"}},
      {"nothing focused at start", [](Fixture& f) { f.desktop.focus({NOTES, NOTES_PID, "", "", ""}); },
       [](Fixture& f) { f.focus_text(); }, std::nullopt,
       "paste_delivery outcome=copy reason=destination_OriginalUnavailable", delivery::texts::FIELD_UNKNOWN,
       {"app_switched_before_paste"}},
      {"no accessibility", none, [](Fixture& f) { f.desktop.set_trusted(false); }, std::nullopt,
       "paste_delivery outcome=copy reason=no_accessibility", delivery::texts::NO_ACCESSIBILITY,
       {"paste_failed no_accessibility"}},
      {"a focused checkbox and no floating window",
       [](Fixture& f) {
         f.desktop.focus({NOTES, NOTES_PID, "AXCheckBox", "", ""});
         // The role alone does not settle the case. The checkbox also has to report that its value
         // cannot be set, or it could pass as something that takes text.
         f.desktop.set_value_settable(delivery::focused_now(f.desktop.accessibility).element, false);
       },
       none, std::nullopt, "paste_delivery outcome=copy reason=no_text_field", delivery::texts::NO_TEXT_FIELD,
       {"paste_failed no_text_field"}},
      {"a voice edit whose selection changed", none, none, std::string("old words"),
       "paste_delivery outcome=copy reason=selection_or_destination_changed", delivery::texts::SELECTION_CHANGED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.focus_text(NOTES, NOTES_PID, "Dear ");
    c.at_start(f);
    // The capture has to sit between the two hooks. Done after meanwhile, it would record the
    // changed desktop and no row could detect a switch.
    const std::string captured_bundle = delivery::frontmost_bundle_id(f.desktop.workspace);
    auto destination = std::make_shared<const delivery::Destination>(delivery::focused_now(f.desktop.accessibility));
    const std::string field_before = f.field_value();
    c.meanwhile(f);
    // Read again after meanwhile because the focus may now be in another field. The refused cases
    // must compare that field with its own earlier value, not with the one captured at the start.
    const std::string field_unchanged = f.field_value();
    // Created after the setup, so the count of exactly one outcome line below covers the delivery
    // alone.
    logging::CaptureSink logs;

    delivery::DeliveryRequest request{"สวัสดี friend", captured_bundle, true, destination, c.expected_selection};
    request.span = telemetry::Span{.session_id = "sess-1"};
    const auto outcome = f.on_main([&f, request] { return delivery::deliver(f.core, request); });
    // deliver returns before the paste has fully played out. The extra second lets the remaining
    // steps run, including putting the user's own clipboard back, before anything is checked.
    f.run_for(1s);

    // The timing record: a paste closes it, a copy instead keeps it unchanged, a refused
    // voice edit drops it. None is left open for an unrelated paste to close.
    std::vector<std::string> fates;
    if (c.notice == nullptr) {
      fates = {"begin sess-1"};
    } else if (!c.expected_selection) {
      fates = {"record sess-1"};
    }
    EXPECT_EQ(f.host.span_fates, fates);

    EXPECT_EQ(logs.count("paste_delivery outcome="), 1u);
    EXPECT_TRUE(logs.contains(c.log));
    EXPECT_EQ(f.host.telemetry, c.telemetry);
    if (c.notice == nullptr) {
      EXPECT_EQ(outcome, delivery::DeliveryOutcome::Pasted);
      // The field started as "Dear ", so a paste must leave "Dear สวัสดี friend": appended once,
      // with the existing text untouched.
      EXPECT_EQ(f.field_value(), field_before + "สวัสดี friend");
      EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)});
      EXPECT_TRUE(f.host.notices.empty());
    } else {
      EXPECT_EQ(outcome, delivery::DeliveryOutcome::Handled);
      EXPECT_EQ(f.field_value(), field_unchanged) << "nothing is typed into a refused field";
      EXPECT_TRUE(f.desktop.key_log().empty());
      // After a copy the dictated text stays on the clipboard, unlike after a paste, where the
      // user's own content returns.
      EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item("สวัสดี friend")});
      // The false means no copy button, since the text is already on the clipboard. A failed copy
      // shows the same notice with true.
      EXPECT_EQ(f.host.notices, (std::vector<Notice>{{c.notice, "สวัสดี friend", false}}));
    }
  }
}

TEST(Delivery, MissingAccessibilityBringsTheMainWindowForwardOnlyOnce) {
  Fixture f;
  f.focus_text();
  f.desktop.set_trusted(false);
  // Both rounds are refused for the same reason. The window and the navigation must appear once in
  // total, while the notice with the text comes up each time so that no dictation is lost.
  for (int i = 0; i < 2; ++i) {
    f.on_main([&f] { return delivery::deliver(f.core, {"text", NOTES, false, nullptr, std::nullopt}); });
  }
  EXPECT_EQ(f.host.main_window_shown.load(), 1);
  EXPECT_EQ(std::count(f.host.events.begin(), f.host.events.end(), "navigate \"general\""), 1);
  EXPECT_EQ(f.host.notices.size(), 2u);
}

TEST(Delivery, OwnWindowAndInAppTryAreHandedToThePagesNeverPasted) {
  Fixture f;
  f.desktop.focus({"app.mirn.mac", platform::sim::SimDesktop::OWN_PID, "AXTextField", "", ""});
  const telemetry::Span a_span{.session_id = "sess-1"};
  EXPECT_EQ(f.on_main([&f, &a_span] {
    return delivery::deliver(f.core, {"hi", "app.mirn.mac", true, nullptr, std::nullopt, a_span});
  }),
            delivery::DeliveryOutcome::Pasted);
  // The focus is the same as for the first delivery, so this flag alone turns the outcome from
  // Pasted into InApp and sends the text under the other event.
  f.core->state->IN_APP_TRY = true;
  EXPECT_EQ(f.on_main([&f, &a_span] {
    return delivery::deliver(f.core, {"try", "app.mirn.mac", true, nullptr, std::nullopt, a_span});
  }),
            delivery::DeliveryOutcome::InApp);
  EXPECT_EQ(f.host.events, (std::vector<std::string>{"own-window-dictation \"hi\"", "in-app-result \"try\""}));
  // Both requests carried a timing record, yet neither may begin or store it, because no paste
  // into another app takes place.
  EXPECT_TRUE(f.host.span_fates.empty());
  EXPECT_TRUE(f.desktop.key_log().empty());
  EXPECT_EQ(f.field_value(), "");
}

TEST(Delivery, ConsecutiveDictationsIntoTheSameFieldAreJoinedByOneSpace) {
  Fixture f;
  f.focus_text();
  auto deliver = [&f](const std::string& text) {
    f.on_main([&f, text] { return delivery::deliver(f.core, {text, NOTES, true, nullptr, std::nullopt}); });
    // Each delivery has to finish before the next starts, as a newer one could make the pending
    // steps of the older one stale.
    f.run_for(1s);
  };
  deliver("one");
  deliver("two");
  deliver(" three");
  // A changed input count means the caret may have moved, so the next text is no longer treated as
  // a continuation and gets no joining space. The field grows from "one" to "one two", then "one
  // two three" without a doubled space, and ends in "threefour".
  f.host.event_count += 1;  // the user clicks
  deliver("four");
  EXPECT_EQ(f.field_value(), "one two threefour");
}

// --- chunked paste into terminals ------------------------------------------------

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// A paste chord leaves one such entry in the key log, so the count is the number of pastes sent.
// The log is held in a local so that both iterators belong to the same vector.
long clicks_of_v(const Fixture& f) {
  const auto log = f.desktop.key_log();
  return std::count(log.begin(), log.end(), "click 9");
}


// The words are numbered, so a lost, repeated or swapped chunk changes the result. 300 words come
// to 60 + 630 + 1600 = 2290 characters, which needs at least four chunks of up to 600.
std::string long_text(std::size_t words) {
  std::string text;
  for (std::size_t i = 0; i < words; ++i) text += "word" + std::to_string(i) + " ";
  return text;
}

TEST(ChunkedPaste, TerminalGetsLongTextInReadChunksOtherAppsAtOnce) {
  const std::string text = long_text(300);
  for (const std::string bundle : {"com.apple.Terminal", "com.example.notes"}) {
    SCOPED_TRACE(bundle);
    Fixture f;
    f.desktop.focus({bundle, 777, "AXTextArea", "", ""});
    f.on_main([&f, bundle, text] { return delivery::deliver(f.core, {text, bundle, false, nullptr, std::nullopt}); });
    f.run_for(5s);
    EXPECT_EQ(f.field_value(), text);
    const long chords = clicks_of_v(f);
    if (bundle == "com.apple.Terminal") {
      // The terminal gets one chord per chunk. The expected number comes from split_chunks itself,
      // and the check below makes sure that the text really was split.
      EXPECT_EQ(static_cast<std::size_t>(chords), delivery::split_chunks(text).size());
      EXPECT_GT(chords, 1);
    } else {
      EXPECT_EQ(chords, 1);
    }
    // The chunks pass through the clipboard one after another, and the user's own content must be
    // back after the last of them.
    EXPECT_EQ(f.clipboard(), std::vector<PasteboardItem>{text_item(ORIGINAL)});
    EXPECT_TRUE(f.host.notices.empty());
  }
}

TEST(ChunkedPaste, TerminalThatNeverReadsGetsTheFirstChunkThenTheRestOffered) {
  Fixture f;
  f.desktop.focus({"com.apple.Terminal", 777, "AXTextArea", "", ""});
  // The simulated terminal now takes the key press without fetching the clipboard. Delivery waits
  // for that read before sending the next chunk, so it stops after one chord.
  f.desktop.set_reads_on_paste(false);
  const std::string text = long_text(300);
  f.on_main([&f, text] {
    return delivery::deliver(f.core, {text, "com.apple.Terminal", false, nullptr, std::nullopt});
  });
  f.run_for(3s);
  EXPECT_EQ(clicks_of_v(f), 1);
  // back() on an empty vector is undefined, so the test has to stop here if no notice was shown.
  ASSERT_FALSE(f.host.notices.empty());
  EXPECT_EQ(f.host.notices.back(), (Notice{delivery::texts::COPY_REST, text, true}))
      << "the unread first chunk is offered with the rest";
}

// A chunk holds at most 600 characters and two line breaks, so the third break opens the next
// chunk. The spaced input has 450 + 1 + 150 + 1 = 602 characters. A cut at 600 would split the run
// of b, so it falls after the space and gives 451 and 151. In each case the chunks joined together
// give the input back.
TEST(ChunkedPaste, SplitsByCharactersLineBreaksAndWhitespace) {
  const std::string x600(600, 'x');
  const std::string spaced = std::string(450, 'a') + " " + std::string(150, 'b');
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {x600, {x600}},
      {x600 + "y", {x600, "y"}},
      {"a\nb\nc\nd", {"a\nb\nc", "\nd"}},
      {spaced + "c", {std::string(450, 'a') + " ", std::string(150, 'b') + "c"}},
      {repeat("ก", 600) + "ข", {repeat("ก", 600), "ข"}},
  };
  for (const auto& [input, chunks] : cases) {
    EXPECT_EQ(delivery::split_chunks(input), chunks) << input.size();
  }
}

}  // namespace

namespace {

TEST(Delivery, FailedCopyOffersTheCopyButtonInstead) {
  delivery_test::Fixture f;
  f.desktop.focus({"com.example.bank", 600, "AXTextField", "AXSecureTextField", ""});
  // Set up before the delivery, so the copy that replaces the paste into the password field fails.
  // The text is then not on the clipboard, and the notice has to offer a button for it.
  f.sim.recorder.fail("clipboard.write_text", platform::PlatformError(utils::REFUSED));
  f.on_main([&f] { return delivery::deliver(f.core, {"pin", "com.example.bank", false, nullptr, std::nullopt}); });
  EXPECT_EQ(f.host.notices,
            (std::vector<delivery_test::Notice>{{delivery::texts::SECURE_FIELD, "pin", true}}));
}

}  // namespace

namespace {

using namespace delivery_test;

TEST(ChunkedPaste, NewDictationStopsThePendingChunksSilently) {
  Fixture f;
  f.desktop.focus({"com.apple.Terminal", 777, "AXTextArea", "", ""});
  const std::string text = long_text(300);
  f.on_main([&f, text] {
    return delivery::deliver(f.core, {text, "com.apple.Terminal", false, nullptr, std::nullopt});
  });
  // The running delivery remembers the generation it started with. Raising the counter makes it
  // stale, so the remaining chunks are dropped, and no notice offers the rest as it would for a
  // terminal that does not read.
  ++f.core->state->DELIVERY_GEN;  // the user starts dictating again
  f.run_for(5s);
  EXPECT_EQ(clicks_of_v(f), 1);
  // What was already pasted stays in the field: the first chunk, whole and unaltered.
  EXPECT_EQ(f.field_value(), delivery::split_chunks(text).front());
  EXPECT_TRUE(f.host.notices.empty());
}

TEST(DelayedPaste, BlankTextIsRefusedWithoutHidingTheApp) {
  Fixture f;
  f.focus_text();
  auto refused = delivery::paste_into_previous_app(f.core, "  \n ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "ยังไม่มีข้อความล่าสุด");
  // The call returns before the text has arrived, so the clock has to run on before the field is
  // checked.
  ASSERT_TRUE(delivery::paste_into_previous_app(f.core, "from history"));
  f.run_for(1s);
  // The counter covers both calls. A value of one shows that the blank text was turned away before
  // the app was hidden.
  EXPECT_EQ(f.host.hidden_for_paste.load(), 1);
  EXPECT_EQ(f.field_value(), "from history");
  EXPECT_EQ(f.clipboard(), std::vector<platform::PasteboardItem>{text_item(ORIGINAL)});
}

}  // namespace
