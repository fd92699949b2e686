/*
 * Puts the capsule window on screen, places it and takes it away again, telling the page through
 * events. Window work is posted to the main loop; delayed steps wait on the clock and then post
 * back to it. A show that finds its window raises generation_, and a delayed hide or chip step
 * carries an earlier reading and gives up when the number has moved on. The stage flags record
 * whether the capsule or the pet has the window; their lock is let go before any panel call.
 */
#include "overlay/display.hpp"

#include <nlohmann/json.hpp>

#include "actions/dictation_state.hpp"
#include "bridge/command_id.hpp"
#include "bridge/events.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "overlay/geometry.hpp"
#include "overlay/panel_settings.hpp"
#include "platform/app_loop.hpp"
#include "platform/floating_panel.hpp"
#include "platform/screens.hpp"
#include "platform/windows.hpp"

namespace overlay {

namespace {

using namespace std::chrono_literals;
namespace names = bridge::event_names;

// For a notice shown at 0 ms, the generation is read at 100, compared at 2500, when the hide event
// goes out, and the window is ordered out at 2800.
constexpr auto NOTICE_HELD = 2'400ms;
constexpr auto HIDE_SETTLE = 300ms;
constexpr auto HIDE_AFTER_LEAD = 100ms;

std::string json_text(std::string_view text) { return json::dump(json::Value(std::string(text))); }

double ms_between(utils::Clock::Instant from, utils::Clock::Instant to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. Shared ownership is required,
// because posted and timed steps start from weak_from_this.
std::shared_ptr<Display> Display::create(DisplayDeps deps) {
  return std::shared_ptr<Display>(new Display(std::move(deps)));
}

// Posted work holds a weak reference and does nothing once the display is gone. A refused post is
// logged and lost; the caller is not told.
void Display::on_main(std::function<void(Display&)> fn) {
  auto posted = deps_.loop.post([weak = weak_from_this(), fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
  if (!posted) LOG_DEBUG("capsule work dropped: {}", posted.error().detail);
}

// The callback must not touch windows itself: callers go through on_main again inside it. No timer
// is cancelled here, so an outdated step has to find out by its generation.
void Display::after(std::chrono::milliseconds delay, std::function<void(Display&)> fn) {
  deps_.clock.call_at(deps_.clock.now() + delay, [weak = weak_from_this(), fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
}

void Display::emit(std::string_view name, const std::string& payload_json) {
  // The notices and the offline flag interest the main window too; the rest is the capsule's.
  const bool everyone = name == names::OVERLAY_NOTICE || name == names::OVERLAY_OFFLINE;
  auto sent = everyone ? deps_.events.emit(std::string(name), payload_json)
                       : deps_.events.emit_to(LABEL, std::string(name), payload_json);
  if (!sent) LOG_DEBUG("{} not sent: {}", name, sent.error().detail);
}

bool Display::may_show() const {
  const settings::AppSettings settings = deps_.settings();
  return settings.overlay_style != settings::OverlayStyle::None || deps_.state.PET_WIDGET_SESSION.load();
}

void Display::show(std::string_view mode) {
  if (!may_show()) return;
  on_main([mode = std::string(mode)](Display& self) { self.show_on_main(mode); });
}

void Display::show_on_main(const std::string& mode) {
  const platform::Size size = size_for(mode);
  if (!deps_.windows.exists(LABEL)) return;
  // Comes after the window check, so a show without a window does not void the hides already under
  // way.
  generation_.fetch_add(1);
  bool pet_styled = false;
  {
    // The pet's flags are read and cleared under one lock, so whoever shares it sees the whole
    // handover or none of it.
    std::lock_guard lock(stage_.mutex);
    pet_styled = stage_.flags.pet_styled;
    stage_.flags.capsule_showing = true;
    stage_.flags.pet_styled = false;
    stage_.flags.pet_visible = false;
  }
  auto& panels = deps_.panels;
  // A window styled for the pet gets the capsule's level, mouse and sharing settings back before
  // it is placed, with the walk stopped first.
  if (pet_styled) {
    if (deps_.stop_pet_walk) deps_.stop_pet_walk();
    (void)panels.set_level(LABEL, STATUS_BAR_LEVEL);
    (void)panels.set_collection_behaviour(LABEL, ALL_SPACES_AND_FULL_SCREEN);
    (void)panels.set_ignores_mouse(LABEL, false);
    (void)panels.set_input_region(LABEL, std::nullopt);
    (void)panels.set_sharing_type(LABEL, platform::SharingType::ReadOnly);
  }
  // Read before the resize for the case that no position is found. With y growing upwards, a frame
  // at y 100 and 91 high that becomes 65 high moves to y 126, so its top stays at 191.
  const auto old = panels.frame(LABEL);
  const auto t0 = deps_.clock.now();
  const auto top_left = position(size);
  const auto t1 = deps_.clock.now();
  auto main = deps_.screens.main_display();
  // One frame change sizes and places the panel, so the placing has no time of its own.
  if (top_left && main) {
    (void)panels.set_frame(LABEL, platform::from_top_left(platform::Rect{*top_left, size}, main->frame.size.height));
  } else if (old) {
    // Nowhere better to go: keep the top edge where it was.
    platform::Point origin{old->origin.x, old->origin.y + old->size.height - size.height};
    (void)panels.set_frame(LABEL, platform::Rect{origin, size});
  }
  const auto t2 = deps_.clock.now();
  (void)panels.order_in(LABEL);
  const auto t3 = deps_.clock.now();
  LOG_DEBUG("overlay '{}': set_size={}ms pos_calc={}ms set_pos={}ms show={}ms", mode, ms_between(t1, t2),
            ms_between(t0, t1), 0.0, ms_between(t2, t3));
  // Sent last, when the window already has the size and place for the mode.
  emit(names::SHOW_OVERLAY, json_text(mode));
}

void Display::emit_recording_ready() {
  if (!deps_.state.OVERLAY_ENABLED.load() && !deps_.state.PET_WIDGET_SESSION.load()) return;
  on_main([](Display& self) { self.emit(names::RECORDING_READY, "null"); });
}

void Display::show_notice(const std::string& text) {
  // Decided at the time of the call, not at the main thread's turn. When it is false the text
  // still goes out, because the main window listens too.
  const bool shown = may_show();
  // Text, show and the hide's timing all take their turn on the main thread, after every
  // show and hide asked for before: the notice hides on the time of its own showing,
  // however long the main thread was busy first.
  on_main([text, shown](Display& self) {
    self.emit(names::OVERLAY_NOTICE, json_text(text));
    if (shown) self.show_on_main("notice");
    self.hide_after_on_main(NOTICE_HELD);
  });
}

void Display::set_offline(bool offline) { emit(names::OVERLAY_OFFLINE, offline ? "true" : "false"); }

void Display::hide_recording_overlay() {
  // What is shown is what the main thread has shown when the hide takes its turn there.
  on_main([](Display& self) { self.request_hide_on_main(self.generation_.load()); });
}

void Display::request_hide_on_main(std::uint64_t requested) {
  if (!deps_.windows.exists(LABEL)) return;
  emit(names::HIDE_OVERLAY, "null");
  after(HIDE_SETTLE,
        [requested](Display& self) { self.on_main([requested](Display& main) { main.hide_on_main(requested); }); });
}

void Display::hide_on_main(std::uint64_t requested) {
  // If a hide for showing 7 is followed by a show within the 300 ms, the counter stands at 8 and
  // the window stays.
  if (generation_.load() != requested) {
    LOG_DEBUG("Skipping stale overlay hide: a newer session is showing the overlay");
    return;
  }
  bool was_showing = false;
  {
    std::lock_guard lock(stage_.mutex);
    was_showing = stage_.flags.capsule_showing;
    if (was_showing) {
      stage_.flags.capsule_showing = false;
      stage_.flags.pet_visible = false;
    }
  }
  // The pet has the window, or nothing is shown: leave it alone.
  if (!was_showing) return;
  (void)deps_.panels.order_out(LABEL);
  offer_copy(requested, std::nullopt);
  // Comes after the flags are cleared and the window is out, because the pet may take the window
  // again here.
  if (deps_.pet_redraw) deps_.pet_redraw();
}

void Display::hide_after_on_main(std::chrono::milliseconds delay) {
  // A show within the lead still counts as this one's showing.
  after(HIDE_AFTER_LEAD, [delay](Display& self) {
    // The generation is read only after the lead. A show at 60 ms is therefore the one that gets
    // hidden, while a show at 150 ms changes the number and stays up.
    self.on_main([delay](Display& main) { main.hide_unless_shown(main.generation_.load(), delay); });
  });
}

void Display::hide_unless_shown(std::uint64_t generation, std::chrono::milliseconds delay) {
  // Compared on the main thread, so no show can come between the look and the hide.
  after(delay, [generation](Display& self) {
    self.on_main([generation](Display& main) {
      // request_hide_on_main sends the hide event without comparing numbers, so a newer showing
      // has to be ruled out before the call.
      if (main.generation_.load() == generation) main.request_hide_on_main(generation);
    });
  });
}

std::optional<std::pair<std::int32_t, std::int32_t>> Display::pointer_location() {
  // An empty callback counts as readable. Without a pointer, position falls back to the main
  // display.
  if (deps_.pointer_readable && !deps_.pointer_readable()) return std::nullopt;
  auto pointer = deps_.screens.pointer();
  auto main = deps_.screens.main_display();
  if (!pointer || !main) return std::nullopt;
  const platform::Point p = platform::to_top_left(*pointer, main->frame.size.height);
  return std::pair{to_i32(p.x), to_i32(p.y)};
}

std::optional<platform::Point> Display::position(platform::Size size) {
  std::optional<platform::Point> pointer;
  if (auto p = pointer_location()) pointer = platform::Point{double(p->first), double(p->second)};
  return place(deps_.screens.monitors(), deps_.screens.main_display(), pointer, size,
               deps_.settings().overlay_position);
}

void Display::resize_to_chip(std::uint64_t generation) {
  on_main([generation](Display& self) { self.resize_to_chip_on_main(generation); });
}

void Display::resize_to_chip_on_main(std::uint64_t generation) {
  if (generation_.load() != generation) return;
  if (!deps_.windows.exists(LABEL)) return;
  const platform::Size chip = size_for("chip");
  auto frame = deps_.panels.frame(LABEL);
  if (!frame) return;
  platform::Rect next = *frame;
  // Half the lost width goes to each side: from 572 to 416 the left edge moves right by 78.
  next.origin.x = frame->origin.x + (frame->size.width - chip.width) * 0.5;
  // Frames grow upwards: at the bottom the lower edge stays, at the top the upper one.
  if (deps_.settings().overlay_position == settings::OverlayPosition::Top) {
    // A frame at y 200 and 125 high becomes a 65 high chip at y 260, so the top edge stays at 325.
    next.origin.y = frame->origin.y + frame->size.height - chip.height;
  }
  next.size = chip;
  (void)deps_.panels.set_frame(LABEL, next);
}

void Display::reapply() {
  on_main([](Display& self) { self.reapply_on_main(); });
}

void Display::reapply_on_main() {
  if (!deps_.windows.exists(LABEL)) return;
  {
    std::lock_guard lock(stage_.mutex);
    // A hidden capsule needs no move, since its next show places it.
    if (!stage_.flags.capsule_showing) return;
  }
  auto frame = deps_.panels.frame(LABEL);
  // Keeps the present size, so a mode or chip on screen is moved but not resized.
  const platform::Size size = frame ? frame->size : CREATION_SIZE;
  auto top_left = position(size);
  auto main = deps_.screens.main_display();
  if (!top_left || !main) return;
  (void)deps_.panels.set_frame(LABEL, platform::from_top_left(platform::Rect{*top_left, size}, main->frame.size.height));
}

void Display::set_enabled(bool enabled) { deps_.state.OVERLAY_ENABLED.store(enabled); }

void Display::release_from_pet() {
  auto pet_has_window = [this] {
    std::lock_guard lock(stage_.mutex);
    return !stage_.flags.capsule_showing && (stage_.flags.pet_styled || stage_.flags.pet_visible);
  };
  // This look on the caller's thread only saves a needless post. A show may run before the posted
  // work does, so the same test is repeated there under the lock.
  if (!pet_has_window()) return;
  on_main([](Display& self) {
    {
      std::lock_guard lock(self.stage_.mutex);
      auto& flags = self.stage_.flags;
      if (flags.capsule_showing || !(flags.pet_styled || flags.pet_visible)) return;
      flags.pet_styled = false;
      flags.pet_visible = false;
    }
    if (self.deps_.stop_pet_walk) self.deps_.stop_pet_walk();
    (void)self.deps_.panels.order_out(LABEL);
  });
}

// Both branches reset the tray themselves, as neither the notice nor the hide does it.
void Display::notice_or_hide(const std::optional<std::string>& text) {
  if (text) {
    if (deps_.tray_idle) deps_.tray_idle();
    show_notice(*text);
    return;
  }
  hide_recording_overlay();
  if (deps_.tray_idle) deps_.tray_idle();
}

}  // namespace overlay
