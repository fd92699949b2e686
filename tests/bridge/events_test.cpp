/*
 * Fixes the exact bytes in which events leave the bridge. A sink that records text takes the place
 * of the windows: the typed event helpers build their JSON and hand it to the sink, which keeps
 * target, name and payload as one string. The tests compare whole lists, so the order of calls,
 * the order of keys and the choice of window all count. A failing sink shows that errors come back
 * to the caller, and the last test pins the text of an error code.
 */
#include "bridge/events.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/error_codes.hpp"
#include "bridge/typed_events.hpp"

namespace {

// Records each emit as "target name payload" (target * for every window).
struct RecordingSink : bridge::EventSink {
  std::vector<std::string> sent;
  // An empty result means success; the helpers hand it back, which is what the ASSERT_TRUE checks
  // rely on.
  utils::Result<void> emit(const std::string& name, const std::string& payload_json) override {
    sent.push_back("* " + name + " " + payload_json);
    return {};
  }
  utils::Result<void> emit_to(const std::string& label, const std::string& name,
                              const std::string& payload_json) override {
    sent.push_back(label + " " + name + " " + payload_json);
    return {};
  }
};

TEST(Events, PayloadsAndTargetsAsThePagesReceiveThem) {
  RecordingSink sink;
  json::OrderedValue entry = {{"id", 4}, {"text", "สวัสดี"}};
  ASSERT_TRUE(bridge::emit_check_for_updates(sink));
  ASSERT_TRUE(bridge::emit_overlay_feature(sink, "terminal"));
  // No value is sent as null, while a pair becomes an array of two. An empty text in the pair is
  // still a value and stays "".
  ASSERT_TRUE(bridge::emit_overlay_copy(sink, std::nullopt));
  ASSERT_TRUE(bridge::emit_overlay_copy(sink, std::pair<std::string, bool>{"", true}));
  // The caller gives just the kind; the helper itself adds "phase":"working".
  ASSERT_TRUE(bridge::StreamPhaseEvent::emit(sink, bridge::StreamWorkKind::Polishing));
  ASSERT_TRUE(bridge::RecordingLimitEvent::emit(sink, 30));
  // The three history helpers share one event name, and a page tells them apart by "action". An
  // added entry is sent whole, the others as an id alone.
  ASSERT_TRUE(bridge::HistoryUpdatePayload::added(sink, entry));
  ASSERT_TRUE(bridge::HistoryUpdatePayload::deleted(sink, -9));
  ASSERT_TRUE(bridge::HistoryUpdatePayload::toggled(sink, 5));
  ASSERT_TRUE(bridge::AxStateEvent::emit(sink, true));
  ASSERT_TRUE(bridge::StreamTextEvent::emit(sink, "a\"b", ""));
  // The array is wrapped under "items", whereas the status object on the next line is sent as it
  // stands and to the main window alone.
  ASSERT_TRUE(bridge::RetryQueueEvent::emit(sink, json::OrderedValue::array()));
  ASSERT_TRUE(bridge::PetRoamStatus::emit(sink, json::OrderedValue{{"out", true}}));
  ASSERT_TRUE(bridge::emit_event(sink, "settings-changed", {{"setting", "debug_mode"}, {"value", true}}));
  // Keys are compared in the order written: "phase" stands before "kind", which a map sorted by
  // key would turn round.
  EXPECT_EQ(sink.sent, (std::vector<std::string>{
                           "* check-for-updates null",
                           "recording_overlay overlay-feature \"terminal\"",
                           "recording_overlay overlay-copy null",
                           "recording_overlay overlay-copy [\"\",true]",
                           "* stream-phase-event {\"phase\":\"working\",\"kind\":\"polishing\"}",
                           "* recording-limit-event {\"remaining_s\":30}",
                           "* history-update-payload {\"action\":\"added\",\"entry\":{\"id\":4,\"text\":\"สวัสดี\"}}",
                           "* history-update-payload {\"action\":\"deleted\",\"id\":-9}",
                           "* history-update-payload {\"action\":\"toggled\",\"id\":5}",
                           "* ax-state-event {\"trusted\":true}",
                           "* stream-text-event {\"committed\":\"a\\\"b\",\"tentative\":\"\"}",
                           "* retry-queue-event {\"items\":[]}",
                           "main pet-roam-status {\"out\":true}",
                           "* settings-changed {\"setting\":\"debug_mode\",\"value\":true}",
                       }));
}

// Fields that are not set here appear with their defaults: false for flip, calm, heart and
// shuffle, and null for flag and bubble. An empty optional is therefore written out, not left
// away.
TEST(Events, PetRoamRenderCarriesAllEighteenFieldsInOrder) {
  RecordingSink sink;
  bridge::PetRoamRender frame;
  frame.visible = true;
  frame.pose = bridge::PetPose::Highfive;
  frame.seq = 7;
  frame.cell = 3;
  frame.hop = 3;
  frame.size = 32;
  frame.edge = bridge::PetEdge::Left;
  // The order is right, then top, so this is {"right":true,"top":false}.
  frame.corner = {true, false};
  frame.character = "tabby";
  frame.style = "chibi";
  frame.aura = 2;
  frame.step_ms = 167;
  ASSERT_TRUE(bridge::PetRoamRender::emit(sink, frame));
  // The same frame is sent again with two fields changed, so the second text differs from the
  // first in flag and bubble alone.
  frame.flag = bridge::PetFlag::NeedsYou;
  frame.bubble = bridge::PetBubble{120, 48};
  ASSERT_TRUE(bridge::PetRoamRender::emit(sink, frame));
  EXPECT_EQ(
      sink.sent,
      (std::vector<std::string>{
          R"(recording_overlay pet-roam-render {"visible":true,"pose":"highfive","seq":7,"flip":false,"flag":null,"calm":false,"heart":false,"cell":3,"hop":3,"size":32,"edge":"left","corner":{"right":true,"top":false},"character":"tabby","style":"chibi","aura":2,"bubble":null,"shuffle":false,"step_ms":167})",
          R"(recording_overlay pet-roam-render {"visible":true,"pose":"highfive","seq":7,"flip":false,"flag":"needs_you","calm":false,"heart":false,"cell":3,"hop":3,"size":32,"edge":"left","corner":{"right":true,"top":false},"character":"tabby","style":"chibi","aura":2,"bubble":{"w":120,"h":48},"shuffle":false,"step_ms":167})",
      }));
}

TEST(Events, EmitErrorsReturnToTheCaller) {
  // Only the emit to every window fails; emit_to still succeeds through the base class. The event
  // used below has to be one without a target, or the error would not arise.
  struct FailingSink : RecordingSink {
    utils::Result<void> emit(const std::string&, const std::string&) override { return utils::fail("gone"); }
  } sink;
  auto r = bridge::AxStateEvent::emit(sink, false);
  ASSERT_FALSE(r);
  // The text given to fail arrives unchanged as the error's code.
  EXPECT_EQ(r.error().code, "gone");
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(BridgeErrorCodes, KeepTheirTexts) {
  // Compares the characters, as comparing the two pointers would say nothing about the text.
  EXPECT_STREQ(bridge::UNREGISTERED_EVENT, "unregistered_event");
}
