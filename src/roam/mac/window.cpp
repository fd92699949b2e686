/*
 * Applies composed frames to the shared panel and turns them into window moves, page events and a
 * timed walk. apply_frame settles under the stage's mutex whether the pet may use the panel, then
 * acts on that decision once the lock is released. The first step of a walk is placed at once;
 * later ones come from a repeating timer through walk_tick, which the next frame to pass the early
 * checks stops. Clicks take a separate path, from the monitor through on_mouse_down to a look
 * event.
 */
#include "roam/mac/window.hpp"

#include <cmath>
#include <tuple>

#include "logging/log.hpp"
#include "overlay/display.hpp"
#include "platform/floating_panel.hpp"
#include "platform/main_loop_timer.hpp"
#include "platform/mouse_monitor.hpp"
#include "platform/windows.hpp"
#include "roam/pet.hpp"

namespace roam::mac {

namespace {

const std::string LABEL = overlay::LABEL;
// Smaller differences count as the same size: a panel 300.4 wide is not resized for a frame of
// 300.
constexpr double SIZE_SLACK = 0.5;

}  // namespace

std::shared_ptr<PetWindow> PetWindow::create(WindowDeps deps) {
  // The constructor is private, so make_shared cannot reach it; shared ownership is needed for
  // weak_from_this below.
  return std::shared_ptr<PetWindow>(new PetWindow(std::move(deps)));
}

bool PetWindow::busy() const { return deps_.pet.link.busy(deps_.clock.now()); }

void PetWindow::stop_walk_timer() { deps_.pet.walk_timer.stop(); }

void PetWindow::apply_frame(const PetFrame& frame) {
  // 1-2. Never during a dictation, and only onto the capsule's panel.
  if (busy()) return;
  if (!deps_.windows.exists(LABEL)) return;
  auto panel_visible = deps_.panels.is_visible(LABEL);
  // Tests whether there is an answer at all; a panel known to be hidden goes on.
  if (!panel_visible) return;
  overlay::Stage* stage = deps_.stage ? deps_.stage() : nullptr;
  if (!stage) return;
  // 3-4. A showing capsule keeps the window.
  const bool visible = frame.render.visible;
  bool claim = false, show = false, hide = false;
  {
    std::lock_guard lock(stage->mutex);
    auto& flags = stage->flags;
    if (flags.capsule_showing) return;
    if (visible) {
      claim = !flags.pet_styled;
      show = !*panel_visible || !flags.pet_visible;
      flags.pet_styled = true;
      flags.pet_visible = true;
    } else {
      // The second half catches a panel still up in the pet's style after pet_visible was cleared.
      hide = flags.pet_visible || (*panel_visible && flags.pet_styled);
      flags.pet_visible = false;
    }
  }
  // 5.
  stop_walk_timer();
  // Hiding needs the record even when the frame itself asks for no emit.
  const std::string record = frame.emit || hide ? to_json(frame.render) : std::string();
  // 6. A hidden frame reaches the page only once the panel is gone.
  if (!visible) {
    if (!hide) return;
    (void)deps_.panels.order_out(LABEL);
    deps_.emit_to_overlay("pet-roam-render", record);
    return;
  }
  // 7.1-7.2
  if (claim) {
    (void)deps_.panels.set_level(LABEL, PET_LEVEL);
    (void)deps_.panels.set_collection_behaviour(LABEL, PET_BEHAVIOUR);
  }
  const bool hidden_in_capture = deps_.settings().pet_roam.hide_in_capture;
  (void)deps_.panels.set_sharing_type(LABEL, hidden_in_capture ? platform::SharingType::None
                                                               : platform::SharingType::ReadOnly);
  // 7.3-7.5 The panel reports its size in points already.
  const auto current = deps_.panels.frame(LABEL);
  // A panel without a readable frame counts as growing, so the page is told first.
  const bool grow = !current || current->size.width + SIZE_SLACK < frame.w ||
                    current->size.height + SIZE_SLACK < frame.h;
  // A growing window would show the old picture cut off: the page redraws first.
  if (frame.emit && grow) deps_.emit_to_overlay("pet-roam-render", record);
  // 7.6
  double x = frame.x, y = frame.y;
  if (frame.walk) {
    // The step comes from the clock, so a frame applied late joins the walk where it should be by
    // now.
    const std::uint32_t n = frame.walk->step_at(deps_.clock.now());
    deps_.pet.walk_progress.write(frame.walk->tag, frame.walk->tick_at(n));
    std::tie(x, y) = frame.walk->origin_at(n);
  }
  if (!current || std::abs(current->size.width - frame.w) > SIZE_SLACK ||
      std::abs(current->size.height - frame.h) > SIZE_SLACK) {
    (void)deps_.panels.set_frame(LABEL, platform::Rect{{x, y}, {frame.w, frame.h}});
  }
  // 7.7
  (void)deps_.panels.set_origin(LABEL, platform::Point{x, y});
  (void)deps_.panels.set_ignores_mouse(LABEL, false);
  // 7.8-7.9
  if (frame.emit && !grow) deps_.emit_to_overlay("pet-roam-render", record);
  // Shown last, when size, place and mouse handling are already set.
  if (show) (void)deps_.panels.order_in(LABEL);
  // 7.10
  if (!frame.walk) return;
  stop_walk_timer();
  if (frame.walk->steps == 0) return;
  // The walk is copied because the frame is only borrowed for this call, and the weak pointer
  // keeps the timer from prolonging the window's life.
  deps_.pet.walk_timer.set(deps_.timers.repeat(
      std::chrono::milliseconds(STEP_MS), WALK_TOLERANCE,
      [weak = weak_from_this(), walk = *frame.walk, last = std::optional<std::uint32_t>()]() mutable {
        auto self = weak.lock();
        return self && self->walk_tick(walk, last);
      }));
}

// Late ticks skip steps instead of slowing the walk, and a repeated step moves nothing. With 10
// steps, step 9 answers true; step 10 is placed first and then answers false.
bool PetWindow::walk_tick(const PetWalk& walk, std::optional<std::uint32_t>& last) {
  if (busy()) return false;
  const std::uint32_t n = walk.step_at(deps_.clock.now());
  if (n != last) {
    last = n;
    deps_.pet.walk_progress.write(walk.tag, walk.tick_at(n));
    auto [x, y] = walk.origin_at(n);
    (void)deps_.panels.set_origin(LABEL, platform::Point{x, y});
  }
  return n < walk.steps;
}

void shape_pet_panel(platform::FloatingPanels& panels, overlay::Stage* stage, std::vector<platform::Rect> region) {
  if (!stage) return;
  std::lock_guard lock(stage->mutex);
  // Held while the panel changes, so a capsule showing meanwhile finds the shape in place
  // and takes it away.
  if (stage->flags.capsule_showing || !stage->flags.pet_styled) return;
  (void)panels.set_input_region(LABEL, std::move(region));
}

void PetWindow::install_mouse_monitor() {
  if (busy()) return;
  // Claimed before watching, so a second call returns here; the busy check comes earlier so that a
  // refusal does not use up the claim.
  if (mouse_installed_.exchange(true)) return;
  auto monitor = deps_.mouse.watch([weak = weak_from_this()](const platform::MousePress& press) {
    if (auto self = weak.lock()) self->on_mouse_down(press);
  });
  if (!monitor) {
    mouse_installed_.store(false);
    LOG_DEBUG("pet: no mouse monitor on this desktop");
    return;
  }
  monitor_ = std::move(monitor);
}

void PetWindow::on_mouse_down(const platform::MousePress& press) {
  // The look answers the user's clicks elsewhere; a press on the pet is the pet's own.
  if (!press.x || press.own_window) return;
  const auto now = deps_.clock.now();
  if (deps_.pet.link.busy(now)) return;
  auto geometry = deps_.pet.geometry.try_read();
  if (!geometry || !geometry->still) return;
  const std::uint64_t ms = deps_.pet.link.ms_since_start(now);
  // A look at 5000 ms moves the gate to 5700: a press at 5699 is ignored and does not push the
  // gate further.
  if (ms < look_gate_ms_) return;
  look_gate_ms_ = ms + LOOK_EVERY_MS;
  // Compared with the frame's middle: x 100 and width 60 give 130, so a press at 129 is left and
  // one at 130 is right.
  const bool left = geometry->frame.x + geometry->frame.w * 0.5 > *press.x;
  deps_.emit_to_overlay("pet-roam-look", left ? R"({"side":"left"})" : R"({"side":"right"})");
}

}  // namespace roam::mac
