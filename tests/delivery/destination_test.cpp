// Whether the field captured at dictation start is still the one in front of the user,
// whether the focus can take text, and the start probe's retries.
#include "delivery/destination.hpp"

#include <gtest/gtest.h>

#include "delivery/probes.hpp"
#include "delivery/text_focus.hpp"
#include "delivery_fixture.hpp"
#include "logging/facility.hpp"

namespace {

using namespace delivery_test;
using delivery::DestinationCheck;
using platform::AxElement;
using platform::AxError;

TEST(DestinationCheck, TellsTheSameFieldFromEveryKindOfChange) {
  struct Row {
    std::string name;
    // Returns the destination as it was captured, even if the function then changes the desktop.
    // The loop compares that record with the changed state.
    std::function<delivery::Destination(Fixture&)> capture_then_change;
    DestinationCheck expected;
  };
  const std::vector<Row> rows = {
      {"unchanged", [](Fixture& f) { return delivery::focused_now(f.desktop.accessibility); }, DestinationCheck::Ready},
      {"nothing captured", [](Fixture&) { return delivery::Destination{}; }, DestinationCheck::OriginalUnavailable},
      {"nothing focused now",
       [](Fixture& f) {
         auto d = delivery::focused_now(f.desktop.accessibility);
         // An empty element clears the focus, so the captured field is known but there is nothing
         // current to compare it with.
         f.desktop.focus_element({});
         return d;
       },
       DestinationCheck::CurrentUnavailable},
      {"same element, window missing at capture",
       [](Fixture& f) {
         // The element is the focused one, but the capture has no window. A missing window counts
         // as a changed one, so a matching element alone is not enough for Ready.
         return delivery::Destination{delivery::focused_now(f.desktop.accessibility).element, {}};
       },
       DestinationCheck::WindowChanged},
      {"new element object still says the old one is focused",
       [](Fixture& f) {
         auto d = delivery::focused_now(f.desktop.accessibility);
         // An app may hand out a new object for the same field. The objects differ here, but the
         // captured one still reports itself focused, and that answer decides for Ready.
         f.desktop.set_element_focused_answer(d.element, true);
         f.desktop.focus_element(f.desktop.add_element("AXTextField"));
         return d;
       },
       DestinationCheck::Ready},
      {"password field",
       [](Fixture& f) {
         // The field does not change after the capture, so the refusal rests on its secure subrole
         // alone.
         f.desktop.focus({"com.example.bank", 600, "AXTextField", "AXSecureTextField", ""});
         return delivery::focused_now(f.desktop.accessibility);
       },
       DestinationCheck::Secure},
      {"subrole unreadable",
       [](Fixture& f) {
         auto d = delivery::focused_now(f.desktop.accessibility);
         // The subrole is what marks a password field. If it cannot be read, the field gets a
         // result of its own and is not assumed to be an ordinary one.
         f.desktop.fail_attribute(d.element, "AXSubrole", AxError::CannotComplete);
         return d;
       },
       DestinationCheck::SecurityUnavailable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    f.focus_text();
    const delivery::Destination d = row.capture_then_change(f);
    EXPECT_EQ(delivery::check_destination(f.desktop.accessibility, d.element, d.window), row.expected);
  }
}

TEST(DestinationCheck, NewDictationMakesEveryPendingStepStale) {
  Fixture f;
  f.focus_text();
  delivery::PasteTarget target;
  target.bundle_id = "com.example.notes";
  target.destination = std::make_shared<const delivery::Destination>(delivery::focused_now(f.desktop.accessibility));
  target.state = f.core->state;
  // The target stores the counter's new value and also shares the state that holds the counter, so
  // it can later tell whether a newer dictation has begun.
  target.generation = ++f.core->state->DELIVERY_GEN;
  EXPECT_TRUE(target.is_unchanged(f.core->desktop));
  // The copy shares the state pointer but keeps its own generation number. Raising the counter
  // below therefore makes it stale without anyone touching the copy, although the focus is still
  // the same.
  delivery::PasteTarget clone = target;
  ++f.core->state->DELIVERY_GEN;
  EXPECT_FALSE(clone.is_unchanged(f.core->desktop));
  EXPECT_EQ(clone.guard_paste(f.core->desktop).error(), delivery::PASTE_GUARD_ERROR);
}

TEST(TextFocus, PlainControlsAreRefusedUnlessTheKeysMayGoElsewhere) {
  struct Row {
    std::string name;
    std::function<void(Fixture&)> setup;
    bool paste;
    // True where pasting is allowed merely because the keys may reach another window. A text field
    // and web content are accepted for what they are and leave no such line.
    bool logged;
  };
  auto checkbox = [](Fixture& f) {
    AxElement e = f.desktop.focus({"com.example.app", 700, "AXCheckBox", "", ""});
    // With a settable value the control could count as able to take text, and the refusal rows
    // would no longer test the window rule.
    f.desktop.set_value_settable(e, false);
    return e;
  };
  const std::vector<Row> rows = {
      {"text field", [](Fixture& f) { f.focus_text(); }, true, false},
      {"checkbox of a native dialog", [&](Fixture& f) { checkbox(f); }, false, false},
      {"checkbox under a launcher panel",
       [&](Fixture& f) {
         checkbox(f);
         // The extra window in front may be the one that receives the keys, so the unsuitable
         // focus underneath no longer blocks the paste.
         f.desktop.set_window_list(std::vector<platform::WindowInfo>{{101, 200, 400, 900}, {0, 0, 800, 700}});
       },
       true, true},
      {"checkbox with a menu-bar strip",
       [&](Fixture& f) {
         checkbox(f);
         // The front window here is a strip with 24 where the launcher panel has 400. It must not
         // pass as a place to type, so the checkbox is refused as if it stood alone.
         f.desktop.set_window_list(std::vector<platform::WindowInfo>{{25, 0, 24, 900}, {0, 0, 800, 700}});
       },
       false, false},
      {"checkbox with an unreadable window list",
       [&](Fixture& f) {
         checkbox(f);
         // Without a list, another window cannot be ruled out, so the paste goes ahead and the
         // reason is logged.
         f.desktop.set_window_list(std::nullopt);
       },
       true, true},
      {"button inside web content",
       [&](Fixture& f) {
         AxElement button = checkbox(f);
         AxElement web = f.desktop.add_element("AXWebArea");
         // The button itself is as unsuitable as the checkbox. What makes it acceptable is the web
         // area above it in the tree.
         f.desktop.set_parent(button, web);
       },
       true, false},
      {"no focused element and no window",
       [](Fixture& f) { f.desktop.focus({"com.example.app", 700, "", "", ""}); }, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    row.setup(f);
    logging::CaptureSink logs;
    EXPECT_EQ(delivery::text_focus_test(f.core->desktop), row.paste);
    EXPECT_EQ(logs.contains("no_text_field: keys may go to another window, pasting"), row.logged);
  }
}

TEST(StartProbe, AsksAChromiumFamilyAppForItsTreeAndFindsTheField) {
  // The second bundle id is the first one with a dotted suffix, and both belong to the family.
  // "Chromeish" at the end shares the same beginning but has no dot after it, so a plain prefix
  // comparison would fail.
  for (const std::string bundle : {"com.google.Chrome", "com.google.Chrome.canary"}) {
    Fixture f;
    f.desktop.focus({bundle, 800, "AXTextArea", "", "hello"});
    // A first look finds no field. The probe has to ask the app for its tree and then look again,
    // which is why it runs while on_main moves the clock.
    f.desktop.hide_tree_until_asked(800);
    EXPECT_TRUE(delivery::is_chromium_family(bundle));
    delivery::CapturedDestination captured = delivery::CapturedDestination::make_default(f.desktop.workspace);
    logging::CaptureSink logs;
    f.on_main([&f, &captured] {
      delivery::capture_destination(*f.core, captured);
      // on_main stores the result in an optional, which cannot hold void, so the function has to
      // return some value. Capturing by reference is fine because on_main waits for the function
      // to finish.
      return 0;
    });
    auto d = captured.destination->get();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(static_cast<bool>(d->element));
    EXPECT_TRUE(logs.contains("destination: asked the frontmost app for its accessibility tree"));
    EXPECT_EQ(*captured.bundle_id, bundle);
  }
  EXPECT_FALSE(delivery::is_chromium_family("com.google.Chromeish"));
}

TEST(StartProbe, ContextIsTheLastCharactersBeforeTheCaret) {
  // 700 a and then 300 b: the expected context is exactly the run of b, so a limit that is off by
  // one, or text taken from the front, would show.
  const std::string thousand = std::string(700, 'a') + std::string(300, 'b');
  // Blank text gives no context at all, and neither does a terminal, even with text in it. The
  // Thai row is shorter than 300 characters and must come back whole, without a cut inside a
  // character.
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> rows = {
      {"com.example.notes", thousand, std::string(300, 'b')},
      {"com.example.notes", "   ", std::nullopt},
      {"com.apple.Terminal", "ls -la", std::nullopt},
      {"com.example.notes", "สวัสดี", std::string("สวัสดี")},
  };
  for (const auto& [bundle, value, context] : rows) {
    Fixture f;
    f.desktop.focus({bundle, 900, "AXTextField", "", value});
    delivery::CapturedDestination captured = delivery::CapturedDestination::make_default(f.desktop.workspace);
    // The destination is filled in by hand in place of the start probe, so this test covers just
    // the reading of the context.
    captured.destination->fill(
        std::make_shared<const delivery::Destination>(delivery::focused_now(f.desktop.accessibility)));
    EXPECT_EQ(delivery::capture_context(*f.core, captured), context) << value.size();
  }
}

}  // namespace
