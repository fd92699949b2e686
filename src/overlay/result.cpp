// The result of a dictation in the capsule: the done card, the copy notice and the chip
// that copies the text, with its timed hold.
#include <nlohmann/json.hpp>

#include "actions/dictation_state.hpp"
#include "bridge/command_id.hpp"
#include "bridge/events.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "overlay/display.hpp"
#include "overlay/geometry.hpp"
#include "overlay/preview.hpp"
#include "platform/app_loop.hpp"
#include "platform/clipboard.hpp"
#include "platform/event_tap.hpp"
#include "platform/floating_panel.hpp"
#include "platform/screens.hpp"
#include "platform/windows.hpp"

namespace overlay {

namespace {

using namespace std::chrono_literals;
namespace names = bridge::event_names;

constexpr auto UNCOPYABLE_NOTICE_HELD = 8'000ms;
constexpr auto COPYABLE_HELD = 4'000ms;
constexpr auto PLAIN_DONE_HELD = 900ms;
constexpr auto FOLD_AT = 900ms;
constexpr auto CHIP_AT = 1'400ms;
constexpr auto HOLD_FIRST_WAIT = 300ms;
constexpr auto HOLD_TICK = 100ms;
constexpr auto HOVER_EXTENSION = 6'000ms;
constexpr auto AFTER_COPY_HELD = 1'200ms;

std::string json_text(std::string_view text) { return json::dump(json::Value(std::string(text))); }

}  // namespace

// One chip hold: bound to the generation of its showing.
struct Display::Hold {
  std::uint64_t generation = 0;
  std::chrono::milliseconds hold{0};
  utils::Clock::Instant start{};
  utils::Clock::Instant next_tick{};
  std::uint32_t keys_at_start = 0;
  // 2 = fold pending, 1 = folded and the chip size pending, 0 = nothing pending.
  int fold_state = 0;
};

void Display::offer_copy(std::uint64_t generation, std::optional<std::string> text) {
  std::lock_guard lock(copy_mutex_);
  copy_generation_ = generation;
  copy_text_ = std::move(text);
}

std::uint32_t Display::key_downs() {
  // A platform that keeps no count never ends a hold early.
  return deps_.keys.event_counter(platform::TapEventType::KeyDown).value_or(0);
}

void Display::show_copy_notice(const std::string& notice, const std::string& text, bool can_copy) {
  emit(names::OVERLAY_NOTICE, json_text(notice));
  (void)bridge::emit_overlay_copy(deps_.events, std::pair{copy_preview(text), can_copy});
  show("copy");
  const std::uint64_t shown = generation_.load();
  // Offering nothing also withdraws an older text, so a stale one is never copied.
  offer_copy(shown, can_copy ? std::optional<std::string>(text) : std::nullopt);
  hold_chip(shown, can_copy ? COPYABLE_HELD : UNCOPYABLE_NOTICE_HELD, false);
}

void Display::show_done(const std::string& text, bool copyable) {
  const settings::AppSettings settings = deps_.settings();
  const bool card = deps_.state.OVERLAY_ENABLED.load() &&
                    (settings.overlay_mascot != settings::OverlayMascot::Classic || copyable);
  if (!card) {
    hide_recording_overlay();
    return;
  }
  // No new show: the capsule already shown turns into the card.
  const std::uint64_t shown = generation_.load();
  const bool live = settings.overlay_style == settings::OverlayStyle::Live;
  offer_copy(shown, copyable ? std::optional<std::string>(text) : std::nullopt);
  if (copyable && !live) resize_to_chip(shown);
  std::optional<std::pair<std::string, bool>> payload;
  if (copyable) payload = std::pair{std::string(), true};
  (void)bridge::emit_overlay_copy(deps_.events, payload);
  emit(names::OVERLAY_DONE, json_text(text));
  if (copyable) {
    hold_chip(shown, COPYABLE_HELD, live);
  } else {
    hide_unless_shown(shown, PLAIN_DONE_HELD);
  }
}

void Display::hold_chip(std::uint64_t generation, std::chrono::milliseconds hold, bool fold) {
  auto state = std::make_shared<Hold>();
  state->generation = generation;
  state->hold = hold;
  state->start = deps_.clock.now();
  state->fold_state = fold ? 2 : 0;
  after(HOLD_FIRST_WAIT, [state](Display& self) {
    // Keys pressed in the first wait do not count: the user may still be releasing the
    // dictation key.
    self.on_main([state](Display& main) {
      state->keys_at_start = main.key_downs();
      state->next_tick = main.deps_.clock.now() + HOLD_TICK;
      main.deps_.clock.call_at(state->next_tick, [weak = main.weak_from_this(), state] {
        if (auto later = weak.lock()) later->on_main([state](Display& d) { d.hold_tick(state); });
      });
    });
  });
}

void Display::hold_tick(std::shared_ptr<Hold> state) {
  if (generation_.load() != state->generation) return;
  const auto now = deps_.clock.now();
  const auto elapsed = now < state->start ? std::chrono::milliseconds(0)
                                          : std::chrono::duration_cast<std::chrono::milliseconds>(now - state->start);
  if (state->fold_state == 2 && elapsed >= FOLD_AT) {
    emit(names::OVERLAY_FOLD, "null");
    state->fold_state = 1;
  } else if (state->fold_state == 1 && elapsed >= CHIP_AT) {
    state->fold_state = 0;
    resize_to_chip(state->generation);
  }
  const bool key_pressed = key_downs() != state->keys_at_start;
  bool keep = false;
  if (elapsed < state->hold) {
    keep = !key_pressed;
  } else {
    keep = pointer_rests_on_capsule() && !key_pressed && elapsed < state->hold + HOVER_EXTENSION;
  }
  if (!keep) {
    if (generation_.load() == state->generation) hide_recording_overlay();
    return;
  }
  state->next_tick += HOLD_TICK;
  deps_.clock.call_at(state->next_tick, [weak = weak_from_this(), state] {
    if (auto later = weak.lock()) later->on_main([state](Display& d) { d.hold_tick(state); });
  });
}

bool Display::pointer_rests_on_capsule() {
  if (!deps_.windows.exists(LABEL)) return false;
  auto pointer = pointer_location();
  auto frame = deps_.panels.frame(LABEL);
  auto main = deps_.screens.main_display();
  if (!pointer || !frame || !main) return false;
  const platform::Rect box = platform::to_top_left(*frame, main->frame.size.height);
  const double px = pointer->first;
  const double py = pointer->second;
  return box.origin.x <= px && px < box.origin.x + box.size.width && box.origin.y <= py &&
         py < box.origin.y + box.size.height;
}

bool Display::copy_capsule_text() {
  std::string text;
  std::uint64_t offered_at = 0;
  {
    std::lock_guard lock(copy_mutex_);
    if (!copy_text_) return false;
    text = *copy_text_;
    offered_at = copy_generation_;
  }
  if (auto written = deps_.clipboard.write_text(text); !written) {
    LOG_WARN("capsule copy failed: {}", written.error().code);
    return false;
  }
  // Still the showing the text was offered with: end its hold and hide a little later.
  std::uint64_t expected = offered_at;
  if (generation_.compare_exchange_strong(expected, offered_at + 1)) {
    hide_unless_shown(offered_at + 1, AFTER_COPY_HELD);
  }
  return true;
}

}  // namespace overlay
