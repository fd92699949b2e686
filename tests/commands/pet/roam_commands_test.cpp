// The roaming pet's page commands through the real dispatch, with a real settings file:
// which gestures reach the pet thread (read back from its channel) in and out of the
// quiet window, and how a settings record is stored.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/pet/roam_commands.hpp"
#include "roam/pet.hpp"
#include "roam/pet_settings.hpp"
#include "runtime/runtime.hpp"
#include "settings/store.hpp"
#include "support/page_invoke.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using roam::RoamMsg;
using Kind = RoamMsg::Kind;

// One message as a short word the tables compare.
std::string word(const RoamMsg& m) {
  // The words carry the message's values as well as its kind, so a wrong number or order shows up
  // as a plain string difference in the tables.
  switch (m.kind) {
    case Kind::Input:
      if (std::holds_alternative<roam::brain::input::Click>(*m.input)) return "Click";
      if (std::holds_alternative<roam::brain::input::Rare>(*m.input)) return "Rare";
      if (auto* a = std::get_if<roam::brain::input::Activity>(&*m.input)) return "Activity" + std::to_string(a->kind);
      return "Input?";
    case Kind::Drag: {
      // The offsets are doubles, so an integer 3 from the page reads back as 3.0, as in
      // Drag["move",4,3.0,-2.5].
      nlohmann::json d = {m.phase, m.seq, m.dx, m.dy};
      return "Drag" + d.dump();
    }
    case Kind::Snooze:
      // Minutes, then origin. The origin tells apart two snoozes of equal length: the snooze_60
      // bubble gives Snooze60/0 and hide gives Snooze60/1.
      return "Snooze" + std::to_string(m.minutes) + "/" + std::to_string(m.origin);
    case Kind::SnoozeUntil:
      // The time itself is left out and just its presence shown. Resuming from a snooze sends the
      // message with no time, which reads as SnoozeUntil.
      return m.until_ms ? "SnoozeUntil(end)" : "SnoozeUntil";
    case Kind::Summon:
      return "Summon";
    case Kind::TurnOff:
      return "TurnOff";
    case Kind::ClearCrashRest:
      return "ClearCrashRest";
    case Kind::SettingsChanged:
      return "SettingsChanged";
    default:
      return "other";
  }
}

enum class Busy { No, Recording, QuietWindow };

// Stands in for the pet thread: the fixture takes the receiving end of the pet's channel, so what
// a command posts stays there until the test reads it. Effects that bypass the pet, such as
// dictation and navigation, are noted in side_ instead. The clock is a fake one and moves only
// when advanced.
class RoamCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(env_.folder);
    // The ends are taken out of the channel once, here, and kept for the whole test so that
    // posted() can read from them.
    ends_.emplace(*pet_.channel.take_pet_ends());
    roam::PetRoamStatus status;
    status.supported = true;
    pet_.status.store(status);
    commands::pet::install_roam_commands(pages_.dispatcher, deps_);
  }

  // The answer: resolved or rejected, with its JSON text.
  std::pair<bool, std::string> invoke(const std::string& name, const nlohmann::json& args = nlohmann::json::object(),
                                      const std::string& label = "recording_overlay") {
    // A command that gave no answer fails the test here, and the placeholder returned lets the
    // remaining checks run without reading an empty optional.
    auto answer = pages_.invoke(name, args.dump(), label);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(std::pair{false, std::string()});
  }
  // Drains the channel, so a call returns what was posted since the previous call, in order. It
  // does not wait: a message has to be in the channel by the time the command has answered.
  std::vector<std::string> posted() {
    std::vector<std::string> out;
    while (auto m = ends_->receiver.try_recv()) out.push_back(word(*m));
    return out;
  }
  void set_busy(Busy busy) {
    // The flag stays up until somebody lowers it, so a test that goes on to other cases must reset
    // it.
    if (busy == Busy::Recording) pet_.link.RECORDING = true;
    if (busy == Busy::QuietWindow) {
      // A paste one second ago.
      pet_.link.raise_quiet(clock_.now());
      // One second is well inside the quiet window, which lasts 2.5 seconds.
      clock_.advance(1s);
    }
  }
  settings::PetRoamSettings stored() { return env_.store.get_settings().pet_roam; }

  // Declared first because the clock reference and the pet below are initialised from it, and
  // members are built in declaration order.
  settings_test::Env env_;
  utils::FakeClock& clock_ = env_.clock;
  roam::Pet pet_{clock_.now()};
  std::optional<roam::PetEnds> ends_;
  runtime::Runtime rt_;
  // Calls to the dictation and navigation callbacks, in order, as short words.
  std::vector<std::string> side_;
  commands::pet::RoamCommandDeps deps_{
      .rt = rt_,
      .gestures = {.pet = pet_,
                   .clock = clock_,
                   .settings = env_.store,
                   .stop_dictation = [this] { side_.push_back("force_stop"); },
                   .start_dictation = [this] { side_.push_back("start_from_widget"); },
                   .navigate = [this](const std::string& route) { side_.push_back("navigate " + route); }},
      .summon = {.pet = pet_, .clock = clock_, .settings = env_.store, .run_on_main = {}, .windows = {}},
  };
  test_support::PageDispatch pages_;
};

// One row of the gesture table: the command and its arguments, the state it arrives in, then the
// messages expected in the channel and the expected side effects. Two empty lists mean the gesture
// is dropped.
struct Gesture {
  const char* command;
  nlohmann::json args;
  Busy busy;
  std::vector<std::string> posted;
  std::vector<std::string> side;
};

// Clicks, drags, play and navigation are dropped while recording, and clicks and drags in the
// quiet window as well. Snoozing, resuming, stopping dictation and the rare note still get
// through. Names match by exact case, so Dance and Rare do nothing.
TEST_F(RoamCommands, GesturesReachThePetOnlyOutsideTheQuietRuleExceptTheExemptOnes) {
  const nlohmann::json drag = {{"phase", "move"}, {"seq", 4}, {"dx", 3}, {"dy", -2.5}};
  auto bubble = [](const char* action) { return nlohmann::json{{"action", action}}; };
  const std::vector<Gesture> cases = {
      {"pet_roam_click", {}, Busy::No, {"Click"}, {}},
      {"pet_roam_click", {}, Busy::Recording, {}, {}},
      {"pet_roam_click", {}, Busy::QuietWindow, {}, {}},
      {"pet_roam_drag", drag, Busy::No, {R"(Drag["move",4,3.0,-2.5])"}, {}},
      {"pet_roam_drag", drag, Busy::Recording, {}, {}},
      {"pet_roam_drag", drag, Busy::QuietWindow, {}, {}},
      {"pet_roam_note", {{"kind", "rare"}}, Busy::Recording, {"Rare"}, {}},
      {"pet_roam_note", {{"kind", "Rare"}}, Busy::No, {}, {}},
      {"pet_roam_bubble", bubble("snooze_15"), Busy::No, {"Snooze15/0"}, {}},
      {"pet_roam_bubble", bubble("snooze_30"), Busy::QuietWindow, {"Snooze30/0"}, {}},
      {"pet_roam_bubble", bubble("snooze_60"), Busy::Recording, {"Snooze60/0"}, {}},
      {"pet_roam_bubble", bubble("snooze_45"), Busy::No, {}, {}},
      {"pet_roam_bubble", bubble("resume_snooze"), Busy::Recording, {"SnoozeUntil"}, {}},
      {"pet_roam_bubble", bubble("stop_dictation"), Busy::Recording, {}, {"force_stop"}},
      {"pet_roam_bubble", bubble("pet"), Busy::No, {"Activity0"}, {}},
      {"pet_roam_bubble", bubble("feed"), Busy::No, {"Activity1"}, {}},
      {"pet_roam_bubble", bubble("highfive"), Busy::No, {"Activity2"}, {}},
      {"pet_roam_bubble", bubble("dance"), Busy::No, {"Activity3"}, {}},
      {"pet_roam_bubble", bubble("dance"), Busy::Recording, {}, {}},
      {"pet_roam_bubble", bubble("Dance"), Busy::No, {}, {}},
      {"pet_roam_bubble", bubble("hide"), Busy::No, {"Snooze60/1"}, {}},
      {"pet_roam_bubble", bubble("hide"), Busy::QuietWindow, {}, {}},
      {"pet_roam_bubble", bubble("off"), Busy::No, {"TurnOff"}, {}},
      {"pet_roam_bubble", bubble("roam"), Busy::No, {"Summon"}, {}},
      {"pet_roam_bubble", bubble("notes"), Busy::No, {}, {"navigate notes"}},
      {"pet_roam_bubble", bubble("notes"), Busy::Recording, {}, {}},
      {"pet_roam_bubble", bubble("dictate"), Busy::No, {}, {"start_from_widget"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump() + " busy " + std::to_string(int(c.busy)));
    // All rows share one pet, so the recording flag, the quiet window and the side list are
    // cleared before the row's own state is set.
    pet_.link.RECORDING = false;
    clock_.advance(3s);  // past any earlier quiet window
    side_.clear();
    set_busy(c.busy);
    // A dropped or unknown gesture resolves with null just like one that was obeyed, so the answer
    // says nothing about the effect. That is read from the channel and the side list.
    EXPECT_EQ(invoke(c.command, c.args), std::pair(true, std::string("null")));
    EXPECT_EQ(posted(), c.posted);
    EXPECT_EQ(side_, c.side);
  }
}

TEST_F(RoamCommands, AClickThreeSecondsAfterAPasteCountsAgain) {
  pet_.link.raise_quiet(clock_.now());
  // The window's end is exclusive: at 2499 ms the click is still dropped, and one millisecond
  // later, at exactly 2500 ms, it counts.
  clock_.advance(2499ms);
  invoke("pet_roam_click");
  EXPECT_EQ(posted(), std::vector<std::string>{});
  clock_.advance(1ms);
  invoke("pet_roam_click");
  EXPECT_EQ(posted(), std::vector<std::string>{"Click"});
}

TEST_F(RoamCommands, DragArgumentsAreCheckedByTheBridgeAndNonFiniteOffsetsAreDropped) {
  // A negative sequence number, a fractional one and an offset sent as a string each fail to
  // parse, so the command is rejected before any gesture code runs.
  for (const auto& bad : {nlohmann::json{{"phase", "move"}, {"seq", -1}, {"dx", 0}, {"dy", 0}},
                          nlohmann::json{{"phase", "move"}, {"seq", 2.5}, {"dx", 0}, {"dy", 0}},
                          nlohmann::json{{"phase", "move"}, {"seq", 1}, {"dx", "3"}, {"dy", 0}}}) {
    auto [ok, text] = invoke("pet_roam_drag", bad);
    EXPECT_FALSE(ok) << bad.dump();
    // The backquote opens the name of the offending argument, so this checks that the message
    // points at one without fixing which.
    EXPECT_NE(text.find("invalid args `"), std::string::npos) << text;
  }
  // JSON has no way to write infinity or NaN, so these two go straight to the gesture function
  // instead of through a page call.
  roam::GestureDeps& g = deps_.gestures;
  roam::pet_roam_drag(g, "move", 1, std::numeric_limits<double>::infinity(), 0);
  roam::pet_roam_drag(g, "move", 1, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(posted(), std::vector<std::string>{});
}

TEST_F(RoamCommands, ShowAndDictateFollowThePetsOffReason) {
  // Replaces the whole status, so supported has to be set again along with the off reason.
  auto status_off = [this](std::optional<roam::brain::Off> off) {
    roam::PetRoamStatus status;
    status.supported = true;
    status.off = off;
    pet_.status.store(status);
  };
  // The off reason and the stored setting are separate. The setting starts out false here so that
  // the test can see whether show turns it back on.
  ASSERT_TRUE(env_.store.update([](settings::AppSettings& s) { s.pet_roam.enabled = false; }).has_value());

  // With this reason show has to leave everything as it was: no message to the pet, and the
  // setting still off.
  status_off(roam::brain::Off::Mdm);
  invoke("pet_roam_bubble", {{"action", "show"}});
  EXPECT_EQ(posted(), std::vector<std::string>{});
  EXPECT_FALSE(stored().enabled);

  status_off(roam::brain::Off::User);
  invoke("pet_roam_bubble", {{"action", "dictate"}});
  EXPECT_TRUE(side_.empty()) << "no dictation while the pet is off";
  invoke("pet_roam_bubble", {{"action", "show"}});
  // The order is part of the check: the crash rest and the new settings come first, then the
  // snooze ends, and the summons goes last.
  EXPECT_EQ(posted(), (std::vector<std::string>{"ClearCrashRest", "SettingsChanged", "SnoozeUntil", "Summon"}));
  EXPECT_TRUE(stored().enabled);
}

TEST_F(RoamCommands, SwapStepsToTheNextBreedOfTheSameKind) {
  ASSERT_TRUE(env_.store.update([](settings::AppSettings& s) { s.pet_roam.character = "real-shihtzu"; }).has_value());
  invoke("pet_roam_bubble", {{"action", "swap"}});
  // The step is saved to the settings and not just told to the pet. The cycle itself is covered by
  // the PetCharacters test below.
  EXPECT_EQ(stored().character, "real-thairidgeback");
  EXPECT_EQ(posted(), (std::vector<std::string>{"ClearCrashRest", "SettingsChanged"}));
}

// One row of the settings table: the record as a page sends it, and what should come of it.
struct Stored {
  nlohmann::json sent;
  // The stored pet_roam as its compact text, or the rejection's text.
  std::string answer;
  // When false the record must be rejected, and answer is not looked at.
  bool ok = true;
};

TEST_F(RoamCommands, ChangeStoresTheNormalisedRecordOrRefusesWhatCannotBeRead) {
  // The complete record that results when a page sends nothing but enabled as false: the other
  // nine fields take their defaults.
  const std::string defaults_off =
      R"({"enabled":false,"mode":"office","character":"","hide_on_call":true,"hook":false,"card_dismissed":false,"size":3,"buddy":true,"hide_in_capture":false,"style":""})";
  // Builds an expected record by laying the given fields over the enabled defaults, so a row names
  // just what differs.
  auto with = [](nlohmann::json fields) {
    nlohmann::json r = nlohmann::json::parse(
        R"({"enabled":true,"mode":"office","character":"","hide_on_call":true,"hook":false,"card_dismissed":false,"size":3,"buddy":true,"hide_in_capture":false,"style":""})");
    for (auto& [k, v] : fields.items()) r[k] = v;
    return r;
  };
  // Two kinds of bad value are treated differently. One that parses but is not known goes back to
  // its default: size 9 becomes 3, and cat4 or real-Golden becomes the empty character. One that
  // does not parse refuses the whole record: size 256 or -1, or mode lazy. An array is read by
  // position with missing tail fields defaulted, but an eleventh element is refused, as there are
  // ten fields.
  const std::vector<Stored> cases = {
      {{{"enabled", false}}, defaults_off},
      {nlohmann::json::array({false}), defaults_off},
      {{{"character", "cat2"}, {"style", "chibi"}, {"size", 4}},
       with({{"character", "cat2"}, {"style", "chibi"}, {"size", 4}}).dump()},
      {{{"character", "real-Golden"}}, with({}).dump()},
      {{{"character", "cat4"}}, with({}).dump()},
      {{{"character", "real-dragon"}}, with({}).dump()},
      {{{"character", "real-golden"}, {"mode", "wild"}}, with({{"character", "real-golden"}, {"mode", "wild"}}).dump()},
      {{{"style", "Chibi"}}, with({}).dump()},
      {{{"size", 9}}, with({}).dump()},
      {{{"size", 256}}, "", false},
      {{{"size", -1}}, "", false},
      {{{"mode", "lazy"}}, "", false},
      {{{"mode", 2}}, "", false},
      {nlohmann::json::array({true, "office", "", true, false, false, 3, true, false, "", "extra"}), "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent.dump());
    auto [ok, text] = invoke("change_pet_roam_setting", {{"settings", c.sent}}, "main");
    EXPECT_EQ(ok, c.ok) << text;
    if (c.ok) {
      // Both sides are parsed before comparing, so key order does not matter here.
      EXPECT_EQ(nlohmann::json::parse(settings::write_pet_roam_json(stored())), nlohmann::json::parse(c.answer));
    } else {
      // The rejection has to name both the argument and the command.
      EXPECT_NE(text.find("invalid args `settings` for command `change_pet_roam_setting`"), std::string::npos) << text;
    }
  }
}

TEST_F(RoamCommands, OnlyAnEnabledRecordEndsTheCrashRest) {
  invoke("change_pet_roam_setting", {{"settings", {{"enabled", false}}}}, "main");
  // Switching the pet off still tells it that the settings changed, but without the ClearCrashRest
  // that enabling it sends first.
  EXPECT_EQ(posted(), std::vector<std::string>{"SettingsChanged"});
}

TEST_F(RoamCommands, AFailedStoreAnswersItsCodeAndTellsThePetNothing) {
  // Read before the blocker comes: one found at opening is set aside instead.
  (void)env_.store.get_settings();
  // Puts an obstacle in the way of the settings file, so the save that follows fails.
  env_.block_file("folder", {});
  auto [ok, text] = invoke("change_pet_roam_setting", {{"settings", {{"enabled", true}}}}, "main");
  EXPECT_EQ(std::pair(ok, text), std::pair(false, std::string(R"("settings_save_failed")")));
  // The pet is told after a successful save, so a failed one must leave the channel empty.
  EXPECT_EQ(posted(), std::vector<std::string>{});
}

TEST(PetCharacters, NextCharacterStaysInItsCycleAndWraps) {
  // The drawn characters form a loop through the empty name: empty, cat0 and on to cat3, then
  // empty again. The real- breeds loop within their own kind, so real-tortie wraps to real-orange
  // and a dog steps to a dog. An unknown name, or one in the wrong case, is treated like the empty
  // one and steps to cat0.
  const std::vector<std::pair<std::string, std::string>> cases = {{"real-orange", "real-siamese"},
                                                                  {"real-tortie", "real-orange"},
                                                                  {"real-shihtzu", "real-thairidgeback"},
                                                                  {"real-thairidgeback", "real-bangkaew"},
                                                                  {"", "cat0"},
                                                                  {"cat2", "cat3"},
                                                                  {"cat3", ""},
                                                                  {"dragon", "cat0"},
                                                                  {"Real-orange", "cat0"}};
  for (const auto& [from, next] : cases) {
    settings::PetRoamSettings p;
    p.character = from;
    EXPECT_EQ(p.next_character(), next) << from;
  }
  EXPECT_TRUE(roam::is_real_character("real-korat"));
  EXPECT_FALSE(roam::is_real_character("cat0"));
}

TEST(PetAura, GrowsWithTheLogarithmOfTheGardenLevel) {
  // The aura is the base-two logarithm of the level, rounded down and capped at 3: level 7 gives
  // 2, level 8 gives 3, and 1000 stays at 3. A missing level or a negative one gives 0.
  const std::vector<std::pair<std::optional<std::int64_t>, int>> cases = {
      {std::nullopt, 0}, {-5, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {1000, 3}};
  // The -1 is just what a failure message prints for a missing level; aura itself receives the
  // empty optional.
  for (const auto& [level, aura] : cases) EXPECT_EQ(roam::aura(level), aura) << level.value_or(-1);
}

}  // namespace
