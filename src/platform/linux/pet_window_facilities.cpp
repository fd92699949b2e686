/*
 * Connects GLib, XInput and GDK events to plain callbacks whose lifetime is tied to a
 * Subscription. Timer ticks and mouse presses are delivered from the GLib main loop; a press
 * starts on the raw watch's side and crosses over as an idle source. Compositing changes arrive
 * through a GDK signal and are passed on only when the state really flips. Shared state blocks sit
 * behind the handles, so dropping a handle can still reach its lock and callback slot.
 */
#include "platform/linux/pet_window_facilities.hpp"

#include <X11/extensions/XInput2.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "logging/log.hpp"
#include "platform/linux/xi2_raw_watch.hpp"

namespace platform::linux_impl {

namespace {

// Owned by the GLib source: the destroy notify deletes it, whether the tick ended the timer or the
// handle did.
struct TimerBox {
  std::function<bool()> tick;
  guint source = 0;
};

}  // namespace

Subscription GlibMainLoopTimers::repeat(std::chrono::milliseconds interval, std::chrono::milliseconds,
                                        std::function<bool()> tick) {
  auto* box = new TimerBox{std::move(tick), 0};
  // An interval of 0 or less becomes 1 ms, since a zero timeout would fire on every pass of the
  // main loop.
  box->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(1, interval.count())),
      [](gpointer data) -> gboolean {
        auto* b = static_cast<TimerBox*>(data);
        if (b->tick()) return G_SOURCE_CONTINUE;
        b->source = 0;  // GLib removes the source on return
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<TimerBox*>(data); });
  // The handle captures the number and not the box, because the box may already be freed when the
  // handle is dropped.
  const guint source = box->source;
  // The box is freed with its source; the handle removes the source only while it lives.
  return Subscription([source] {
    if (GSource* s = g_main_context_find_source_by_id(nullptr, source); s && !g_source_is_destroyed(s)) {
      g_source_remove(source);
    }
  });
}

struct Xi2MouseMonitor::Watch {
  std::mutex mutex;
  std::function<void(bool right)> on_press;
  std::unique_ptr<Xi2RawWatch> raw;  // last: its thread stops first

  void note(int button) {
    if (button != 1 && button != 3) return;
    // The lock is held across on_press, so whoever clears the slot under it knows that no call is
    // still running. That call only queues an idle source, which keeps the hold short.
    std::lock_guard lock(mutex);
    if (on_press) on_press(button == 3);
  }
};

// Handles may keep the Watch alive after this object, so the slot is emptied here to stop further
// presses from being queued.
Xi2MouseMonitor::~Xi2MouseMonitor() {
  if (!watch_) return;
  std::lock_guard lock(watch_->mutex);
  watch_->on_press = nullptr;
}

namespace {

// The raw press is seen by every client; GDK knows only this process's windows, so a
// window under the pointer means the press was on one of ours.
bool pointer_on_own_window() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  return pointer && gdk_device_get_window_at_position(pointer, nullptr, nullptr) != nullptr;
}

// Carries one press to the main loop. The weak pointer lets a press that was queued before the
// handle was dropped expire undelivered.
struct PressBox {
  std::weak_ptr<std::function<void(bool)>> deliver;
  bool right = false;
};

}  // namespace

std::optional<Subscription> Xi2MouseMonitor::watch(std::function<void(const MousePress&)> fn) {
  if (!watch_) {
    auto watch = std::make_shared<Watch>();
    // The callback takes a plain pointer because a shared one would make the Watch own itself
    // through raw. watch_ is set only after a successful open, so a failed call can be tried
    // again.
    watch->raw = Xi2RawWatch::open({XI_RawButtonPress}, [w = watch.get()](int, int button) { w->note(button); });
    if (!watch->raw) {
      LOG_WARN("no XInput 2.2 on this display: mouse presses are not seen");
      return std::nullopt;
    }
    watch_ = std::move(watch);
  }
  // Delivered on the main loop while the handle lives; the pointer is read there.
  auto deliver = std::make_shared<std::function<void(bool)>>([this, fn = std::move(fn)](bool right) {
    MousePress press{right, std::nullopt};
    if (auto at = screens_.pointer()) press.x = at->x;
    press.own_window = pointer_on_own_window();
    fn(press);
  });
  {
    std::lock_guard lock(watch_->mutex);
    // There is one slot, so a later watch call replaces the callback of an earlier one.
    watch_->on_press = [weak = std::weak_ptr(deliver)](bool right) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            auto* box = static_cast<PressBox*>(data);
            if (auto d = box->deliver.lock()) (*d)(box->right);
            return G_SOURCE_REMOVE;
          },
          new PressBox{weak, right}, [](gpointer data) { delete static_cast<PressBox*>(data); });
    };
  }
  return Subscription([watch = watch_, keep = deliver]() mutable {
    std::lock_guard lock(watch->mutex);
    watch->on_press = nullptr;
    keep.reset();
  });
}

}  // namespace platform::linux_impl

namespace platform::linux_impl {

// The flag is atomic so that composited() needs no lock; the mutex guards the id counter and the
// callback map.
struct GdkCompositing::State {
  std::atomic<bool> composited{false};
  GdkScreen* screen = nullptr;
  gulong handler = 0;
  std::mutex mutex;
  int next = 0;
  std::map<int, std::function<void()>> fns;

  void changed() {
    const bool now = screen && gdk_screen_is_composited(screen);
    // exchange stores the new value and returns the old one, so a repeated signal with the same
    // state stops here.
    if (composited.exchange(now) == now) return;
    // Callbacks are copied out and run without the mutex, which lets one of them subscribe or
    // unsubscribe without deadlock.
    std::vector<std::function<void()>> targets;
    {
      std::lock_guard lock(mutex);
      for (auto& [_, fn] : fns) targets.push_back(fn);
    }
    for (auto& fn : targets) fn();
  }
};

GdkCompositing::GdkCompositing() : state_(std::make_shared<State>()) {
  state_->screen = gdk_screen_get_default();
  if (!state_->screen) return;
  state_->composited = gdk_screen_is_composited(state_->screen);
  state_->handler = g_signal_connect_swapped(
      state_->screen, "composited-changed", G_CALLBACK(+[](State* s, GdkScreen*) { s->changed(); }), state_.get());
}

GdkCompositing::~GdkCompositing() {
  // The signal handler holds a bare State pointer, so it must be disconnected before the state can
  // go.
  if (state_->screen && state_->handler) g_signal_handler_disconnect(state_->screen, state_->handler);
}

bool GdkCompositing::composited() const { return state_->composited.load(); }

Subscription GdkCompositing::subscribe(std::function<void()> fn) {
  std::lock_guard lock(state_->mutex);
  const int id = state_->next++;
  state_->fns[id] = std::move(fn);
  // The handle shares the state, so it may be dropped after the GdkCompositing object. Ids only
  // count up, so an old handle cannot erase a newer callback.
  return Subscription([state = state_, id] {
    std::lock_guard lock(state->mutex);
    state->fns.erase(id);
  });
}

}  // namespace platform::linux_impl
