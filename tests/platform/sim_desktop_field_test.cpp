// The simulated field as delivery meets it: typed text lands at the caret, counted in
// UTF-16 units, whatever the field already holds, a waiter wakes on the change, and a field
// whose window closed is gone.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sim/sim_platform.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SimField, TypedTextLandsAtTheCaret) {
  struct Row {
    const char* name;
    std::string before;
    bool caret_at_start;  // an element the user moved to, caret not yet moved
    std::string typed;
    std::string after;  // once the typed text and then "!" are in
    std::int64_t caret;
  } rows[] = {
      {"empty field", "", false, "hello", "hello!", 6},
      {"Thai after a long text", std::string(100'000, 'a'), false, "สวัสดี", std::string(100'000, 'a') + "สวัสดี!",
       100'007},
      {"a character outside the BMP counts two units", "x", false, "😀y", "x😀y!", 5},
      {"invalid UTF-8 becomes U+FFFD", "", false, "a\xff" "b", "a\xef\xbf\xbd" "b!", 4},
      {"into a further element at its start", "tail", true, "ก", "ก!tail", 2},
  };
  for (const auto& row : rows) {
    platform::sim::SimPlatform sim{std::nullopt, "/opt/mirn/mirn"};
    sim.desktop.set_fast_text_available(true);
    if (row.caret_at_start) {
      sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", ""});
      sim.desktop.focus_element(sim.desktop.add_element("AXTextField", row.before));
    } else {
      sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", row.before});
    }
    auto keys = sim.desktop.keys.create();
    ASSERT_TRUE(keys) << row.name;
    ASSERT_TRUE((*keys)->fast_text(row.typed)) << row.name;
    // A second insert continues where the first ended.
    ASSERT_TRUE((*keys)->unicode_click("!")) << row.name;
    const auto field = sim.desktop.field();
    ASSERT_TRUE(field) << row.name;
    EXPECT_EQ(field->value, row.after) << row.name;
    EXPECT_EQ(field->caret, row.caret) << row.name;
  }
}

TEST(SimField, WaiterWakesOnTheInsert) {
  platform::sim::SimPlatform sim{std::nullopt, "/opt/mirn/mirn"};
  sim.desktop.set_fast_text_available(true);
  sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", ""});
  std::thread typist([&sim] {
    auto keys = sim.desktop.keys.create();
    if (keys) (void)(*keys)->fast_text("done");
  });
  const auto field = sim.desktop.wait_field([](const auto& f) { return f.value == "done"; }, 60s);
  typist.join();
  ASSERT_TRUE(field);
  EXPECT_GT(field->changed_at.time_since_epoch().count(), 0);
  EXPECT_FALSE(sim.desktop.wait_field([](const auto& f) { return f.value == "never"; }, 1ms));
}

TEST(SimField, RemovedFieldIsGone) {
  platform::sim::SimPlatform sim{std::nullopt, "/opt/mirn/mirn"};
  const auto old_field = sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", "kept"});
  const auto next_field = sim.desktop.focus({"com.example.notes", 501, "AXTextField", "", "next"});
  sim.desktop.remove_element(old_field);
  const auto gone = sim.desktop.accessibility.attribute(old_field, "AXValue");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), platform::AxError::InvalidElement);
  EXPECT_EQ(sim.desktop.field()->value, "next");
  // The focused field closing leaves the application with none.
  sim.desktop.remove_element(next_field);
  EXPECT_EQ(sim.desktop.field()->role, "none");
  const auto focused =
      sim.desktop.accessibility.attribute(sim.desktop.accessibility.system_wide(), "AXFocusedUIElement");
  ASSERT_FALSE(focused);
  EXPECT_EQ(focused.error(), platform::AxError::NoValue);
}

}  // namespace
