// The status record's text, its hook snippets, the drag geometry, the destination table
// and the display ids.
#include <gtest/gtest.h>

#include "platform/display_identity.hpp"
#include "roam/destination.hpp"
#include "roam/drag.hpp"
#include "roam/pet.hpp"
#include "roam/pet_rig.hpp"
#include "roam/status.hpp"

namespace {

using namespace std::chrono_literals;
using roam_test::PetRig;

// An absent snooze time leaves its key out altogether, while the other absent values are written
// as null; a reader has to handle both forms.
TEST(PetStatusJson, WritesTheKeysInOrderAndLeavesOutAnAbsentSnooze) {
  roam::PetRoamStatus s;
  EXPECT_EQ(roam::to_json(s),
            R"({"supported":false,"roaming":false,"off":null,"no_room":null,"hidden":null,"mic_rule":false,)"
            R"("hook_claude":"","hook_codex":"","hook_seen":false})");
  s.supported = true;
  s.roaming = true;
  s.hidden = roam::brain::Hidden::Tray;
  s.snoozed_until_ms = 1'772'443'200'000;
  EXPECT_EQ(roam::to_json(s),
            R"({"supported":true,"roaming":true,"off":null,"no_room":null,"hidden":"tray",)"
            R"("snoozed_until_ms":1772443200000,"mic_rule":false,"hook_claude":"","hook_codex":"","hook_seen":false})");
}

TEST(PetHookTexts, SpellTheFolderFromHomeAndEscapeItForTheShell) {
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> home;
    std::string folder_text;
    std::string claude_done_command;
    std::string codex;
  };
  const Case cases[] = {
      {"under home", "/home/nok/Library/Application Support/app.mirn.mac/pet", "/home/nok",
       "$HOME/Library/Application Support/app.mirn.mac/pet",
       R"(touch \"$HOME/Library/Application Support/app.mirn.mac/pet/done\" 2>/dev/null || true)",
       R"(notify = ["/bin/sh", "-c", "touch \"$HOME/Library/Application Support/app.mirn.mac/pet/done\" 2>/dev/null || true", "mirn"])"},
      {"outside home", "/srv/mirn/pet", "/home/nok", "/srv/mirn/pet",
       R"(touch \"/srv/mirn/pet/done\" 2>/dev/null || true)",
       R"(notify = ["/bin/sh", "-c", "touch \"/srv/mirn/pet/done\" 2>/dev/null || true", "mirn"])"},
      {"no HOME", "/home/nok/pet", std::nullopt, "/home/nok/pet", R"(touch \"/home/nok/pet/done\" 2>/dev/null || true)",
       R"(notify = ["/bin/sh", "-c", "touch \"/home/nok/pet/done\" 2>/dev/null || true", "mirn"])"},
      {"a home that only shares a prefix", "/home/nokia/pet", "/home/nok", "/home/nokia/pet",
       R"(touch \"/home/nokia/pet/done\" 2>/dev/null || true)",
       R"(notify = ["/bin/sh", "-c", "touch \"/home/nokia/pet/done\" 2>/dev/null || true", "mirn"])"},
      {"quotes, dollars and backticks in the path", "/home/nok/a\"$(id)`x`\\/pet", "/home/nok",
       "$HOME/a\"$(id)`x`\\/pet", R"(touch \"$HOME/a\\\"\\$(id)\\`x\\`\\\\/pet/done\" 2>/dev/null || true)",
       R"(notify = ["/bin/sh", "-c", "touch \"$HOME/a\\\"\\$(id)\\`x\\`\\\\/pet/done\" 2>/dev/null || true", "mirn"])"},
      {"no folder", std::nullopt, "/home/nok", "", R"(touch \"/done\" 2>/dev/null || true)",
       R"(notify = ["/bin/sh", "-c", "touch \"/done\" 2>/dev/null || true", "mirn"])"},
  };
  for (const auto& c : cases) {
    // The folder text is still unescaped here, as the dollar in the quotes case shows; the
    // escaping is done by hook_codex and hook_claude.
    const std::string folder = roam::hook_folder_text(c.folder, c.home);
    EXPECT_EQ(folder, c.folder_text) << c.name;
    EXPECT_EQ(roam::hook_codex(folder), c.codex) << c.name;
    const std::string claude = roam::hook_claude(folder);
    std::string needs = c.claude_done_command;
    // Both commands differ only in the file they touch, so the second is made from the first. This
    // replaces the first "/done" found, so no case's folder may contain that text.
    needs.replace(needs.find("/done"), 5, "/needs_you");
    EXPECT_EQ(claude, "{\n"
                      "  \"hooks\": {\n"
                      "    \"Stop\": [{ \"hooks\": [{ \"type\": \"command\", \"command\": \"" +
                          c.claude_done_command +
                          "\" }] }],\n"
                          "    \"Notification\": [{ \"matcher\": \"permission_prompt|elicitation_dialog\", \"hooks\": "
                          "[{ \"type\": \"command\", \"command\": \"" +
                          needs +
                          "\" }] }]\n"
                          "  }\n"
                          "}")
        << c.name;
  }
}

// The start is a pass of its own: the first record is there at once, during the first
// minute's hold, and says what this desktop can show, so that a page asking then is not
// told the pet is unsupported.
TEST(PetStatus, TheStartPublishesWhatThisDesktopCanShowDuringTheStartHold) {
  for (const bool composited : {true, false}) {
    // The callback sets compositing before the start, so the very first pass already sees it.
    PetRig rig([&](PetRig& r) { r.sim.pet.compositing.set_composited(composited); });
    rig.start();
    const roam::PetRoamStatus status = rig.status();
    EXPECT_TRUE(status.supported) << composited;
    // Without compositing the pet still counts as supported in this first record; the reason it
    // can't show is carried by off alone.
    EXPECT_EQ(status.off, composited ? roam::brain::Off::Kill : roam::brain::Off::Unsupported);
    EXPECT_FALSE(status.roaming);
    EXPECT_FALSE(status.hook_claude.empty());
    rig.settle();
    // Exactly one record is sent, equal to the one read before settling, so settling neither
    // changes nor repeats it.
    EXPECT_EQ(rig.payloads("pet-roam-status"), std::vector<std::string>{roam::to_json(status)}) << composited;
  }
}

TEST(PetStatus, PublishesToTheMainWindowOnlyWhenItChanges) {
  PetRig rig;
  rig.start();
  EXPECT_TRUE(rig.payloads("pet-roam-status").empty()) << "sent through the main thread";
  // Lets the queued send reach the window; the record is already there, but the payload list is
  // still empty.
  rig.after(1s);
  auto first = rig.payloads("pet-roam-status");
  ASSERT_EQ(first.size(), 1U);
  EXPECT_NE(first[0].find(R"("supported":true,"roaming":false,"off":"kill","no_room":null,"hidden":null,)"),
            std::string::npos)
      << first[0];
  // With the second above this makes 21 seconds, still inside the first minute's hold, so nothing
  // in the record has changed.
  rig.after(10s);
  rig.after(10s);
  EXPECT_EQ(rig.payloads("pet-roam-status").size(), 1U) << "a quiet pet sends nothing";
  rig.bring_out();
  const auto all = rig.payloads("pet-roam-status");
  // One from the hold, one on coming out before the screens are known, and one once the pet roams.
  ASSERT_EQ(all.size(), 3U);
  EXPECT_NE(all[1].find(R"("roaming":false,"off":"no_room","no_room":null,)"), std::string::npos)
      << "out, before the first screens list: " << all[1];
  // The copy held by the pet has to match the rig's, so that asking for the status and listening
  // for it agree.
  EXPECT_EQ(rig.pet.status.get(), rig.status());
  EXPECT_TRUE(rig.status().roaming);
  EXPECT_NE(rig.payloads("pet-roam-status").back().find("$HOME/Library/Application Support/app.mirn.mac/pet/done"),
            std::string::npos);
}

TEST(PetStatus, NoRoomIsSmallOnceAScreensListLeavesTooLittleSpace) {
  PetRig rig;
  // A single screen of 200 by 150 whose second rectangle is only 125 high, too little for the pet
  // to walk in.
  rig.screens = {{{0, 0, 200, 150}, {0, 0, 200, 125}, 0}};
  rig.start();
  rig.bring_out();
  EXPECT_EQ(rig.status().off, roam::brain::Off::NoRoom);
  // The reason is filled in only after a screens list has been looked at; before that, off is
  // already NoRoom while no_room is null.
  EXPECT_EQ(rig.status().no_room, roam::place::NoRoom::Small);
  EXPECT_FALSE(rig.status().roaming);
}

TEST(PetDragGeometry, FitsTheBoxIntoTheAreaWithRoomForTheBubble) {
  const roam::place::Rect area{100, 50, 800, 600};
  struct Case {
    const char* name;
    roam::place::Rect area;
    roam::place::Rect rect;
    roam::place::Rect fitted;
  };
  // y grows upwards, and the result is 96 by 96 whatever size came in. The largest x is 100 + 800
  // - 96 = 804; the largest y would be 50 + 600 - 96 = 554, but 40 are kept free above for the
  // bubble, giving 514. In an area smaller than the box the lower left corner wins and the box
  // sticks out.
  const Case cases[] = {
      {"inside stays", area, {300, 200, 10, 10}, {300, 200, 96, 96}},
      {"past the right and top", area, {2000, 2000, 96, 96}, {804, 514, 96, 96}},
      {"past the left and bottom", area, {-50, -50, 96, 96}, {100, 50, 96, 96}},
      {"an area smaller than the box", {10, 20, 50, 50}, {500, 500, 96, 96}, {10, 20, 96, 96}},
  };
  for (const auto& c : cases) EXPECT_EQ(roam::fit_box(c.area, 96, c.rect), c.fitted) << c.name;
  // The pointer's dy counts downwards and the rectangle's y upwards, so moving by 20 takes y from
  // 200 to 180.
  EXPECT_EQ(roam::drag_move(area, 96, {300, 200, 96, 96}, 10, 20), (roam::place::Rect{310, 180, 96, 96}));
  // An infinite or NaN offset gives no rectangle at all, so it can't end up in the pet's position.
  EXPECT_FALSE(roam::drag_move(area, 96, {300, 200, 96, 96}, std::numeric_limits<double>::infinity(), 0));
  EXPECT_FALSE(roam::drag_move(area, 96, {300, 200, 96, 96}, 0, std::nan("")));
}

TEST(PetDestination, AKnownAgentIsRememberedAndEveryPasteQuietsThePet) {
  struct Case {
    const char* bundle;
    std::optional<std::string> app;
    bool coding;
  };
  // app and coding are separate answers: the third entry is remembered without counting as coding.
  // Names have to match whole, so "kittyx" is unknown, and the "jetbrains-" prefix needs something
  // after it.
  const Case cases[] = {
      {"com.mitchellh.ghostty", "com.mitchellh.ghostty", true},
      {"com.todesktop.230313mzl4w4u92", "com.todesktop.230313mzl4w4u92", true},
      {"com.anthropic.claudefordesktop", "com.anthropic.claudefordesktop", false},
      {"com.apple.terminal", std::nullopt, false},
      {"", std::nullopt, false},
      // Linux reports window classes: its terminals and code editors, in the case the
      // toolkit gave them.
      {"kitty", "kitty", true},
      {"XTerm", "XTerm", true},
      {"Gnome-terminal-server", "Gnome-terminal-server", true},
      {"Code", "Code", true},
      {"jetbrains-idea", "jetbrains-idea", true},
      {"jetbrains-", std::nullopt, false},
      {"Emacs", "Emacs", true},
      {"firefox", std::nullopt, false},
      {"kittyx", std::nullopt, false},
  };
  for (const auto& c : cases) {
    utils::FakeClock clock;
    // A new pet for each case, so neither the quiet time nor a queued message carries over from
    // the one before.
    roam::Pet pet(clock.now());
    auto ends = pet.channel.take_pet_ends();
    clock.advance(10s);
    roam::classify_destination_app(pet, clock, c.bundle);
    // Counted in milliseconds from the pet's creation: 10 seconds have passed and the paste adds
    // 2500. Unknown and empty names quiet the pet as well.
    EXPECT_EQ(pet.link.QUIET_UNTIL_MS.load(), 12'500U) << c.bundle;
    // try_recv doesn't wait, so the message has to be queued by the time classify_destination_app
    // returns.
    auto m = ends->receiver.try_recv();
    ASSERT_TRUE(m.has_value()) << c.bundle;
    const auto& pasted = std::get<roam::brain::input::Pasted>(*m->input);
    EXPECT_EQ(pasted.app, c.app) << c.bundle;
    EXPECT_EQ(pasted.coding, c.coding) << c.bundle;
  }
}

// The parts are lower-case hex joined by dashes, and a zero part is written as "0", not left
// empty. Saved display lists hold ids of this form, so a change in spelling would stop them from
// matching.
TEST(PetDisplayIds, AreHexNumbersWithoutLeadingZeros) {
  EXPECT_EQ(platform::display_id(0x610, 0xa032, 0), "610-a032-0");
  EXPECT_EQ(platform::display_id(0x5e3, 0xa0b, 0x3c), "5e3-a0b-3c");
}

}  // namespace
