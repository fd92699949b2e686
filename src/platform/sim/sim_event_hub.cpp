/*
 * Turns simulated key and button actions into tap events, offers each to the installed taps in
 * turn, and records the ones no tap swallowed. The posting thread queues a job on a tap and
 * blocks, while the thread inside that tap's run() takes the job, calls the callback and hands the
 * verdict back. An enabled, valid tap therefore needs a thread in run(), or posting waits until
 * the tap is disabled, invalidated or closed. Where locks nest, the order is post_mutex_, then the
 * list's mutex, then a tap's own mutex.
 */
#include "platform/sim/sim_event_hub.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>

namespace platform::sim {

namespace {

struct Job {
  TapEvent event;
  bool notice = false;
  bool done = false;
  TapVerdict verdict = TapVerdict::Pass;
};

}  // namespace

// Shared between the hub's list and the port. The mutex guards everything except callback, which
// is set before the state is listed and is called without the lock.
struct SimEventHub::TapState {
  TapCallback callback;
  std::mutex mutex;
  std::condition_variable cv;
  bool enabled = true;
  bool valid = true;
  bool closed = false;
  bool stop_requested = false;
  std::deque<Job*> jobs;
  std::vector<SwallowChord> chords;

  // The caller holds the mutex. Being enabled is left out on purpose, because a disable notice
  // must still reach a tap that is switched off.
  bool live_locked() const { return valid && !closed; }
};

namespace {

class SimTapPort final : public EventTapPort {
 public:
  SimTapPort(std::shared_ptr<SimEventHub::TapState> state, std::function<void()> on_close)
      : state_(std::move(state)), on_close_(std::move(on_close)) {}
  // Marking the tap closed first wakes a poster waiting on it. The tap's mutex is released before
  // on_close_ takes the list's mutex, since the hub locks those two in the opposite order and
  // could deadlock.
  ~SimTapPort() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
    }
    state_->cv.notify_all();
    on_close_();
  }

  void enable(bool on) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->enabled = on;
    }
    // Wakes a poster waiting in ask_tap, which gives up on the tap if it was just switched off.
    state_->cv.notify_all();
  }

  bool valid() const override {
    std::lock_guard lock(state_->mutex);
    return state_->valid;
  }

  void run() override {
    std::unique_lock lock(state_->mutex);
    while (true) {
      state_->cv.wait(lock, [&] { return state_->stop_requested || !state_->valid || !state_->jobs.empty(); });
      // The request is remembered, so a stop() made before run() ends the next run() at once.
      // Clearing it lets run() be called again, and jobs still queued stay there.
      if (state_->stop_requested) {
        state_->stop_requested = false;
        return;
      }
      if (!state_->valid) return;
      Job* job = state_->jobs.front();
      state_->jobs.pop_front();
      // The callback runs unlocked so that it can call its own port, for instance enable(),
      // without locking the same mutex twice.
      lock.unlock();
      TapVerdict verdict = state_->callback(job->event);
      lock.lock();
      job->verdict = verdict;
      job->done = true;
      state_->cv.notify_all();
    }
  }

  void stop() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->stop_requested = true;
    }
    state_->cv.notify_all();
  }

  // The chords are only kept for swallow_chords() to report; delivery does not consult them, and
  // the callback's verdict alone decides.
  void set_swallow_chords(std::vector<SwallowChord> chords) override {
    std::lock_guard lock(state_->mutex);
    state_->chords = std::move(chords);
  }

 private:
  std::shared_ptr<SimEventHub::TapState> state_;
  std::function<void()> on_close_;
};

// Hands the event to one tap's run loop and waits for its verdict. A tap that is
// switched off, invalidated or closed meanwhile lets the event pass.
std::optional<TapVerdict> ask_tap(SimEventHub::TapState& tap, const TapEvent& event, bool notice) {
  std::unique_lock lock(tap.mutex);
  // No answer means the tap had no say, which deliver() treats like a pass.
  if (!tap.live_locked() || (!notice && !tap.enabled)) return std::nullopt;
  Job job{event, notice};
  tap.jobs.push_back(&job);
  tap.cv.notify_all();
  tap.cv.wait(lock, [&] { return job.done || !tap.live_locked() || (!notice && !tap.enabled); });
  if (!job.done) {
    std::erase(tap.jobs, &job);
    return std::nullopt;
  }
  return job.verdict;
}

}  // namespace

SimEventHub::~SimEventHub() = default;

PResult<std::unique_ptr<EventTapPort>> SimEventHub::create_tap(TapCallback callback) {
  if (auto failure = recorder_.record("event_tap.create")) return std::unexpected(*failure);
  auto state = std::make_shared<TapState>();
  state->callback = std::move(callback);
  {
    std::lock_guard lock(taps_->mutex);
    // Inserting at the front is what makes deliver() ask the newest tap first.
    taps_->list.insert(taps_->list.begin(), state);
  }
  // Both captures are weak, so a port does not keep the hub's list alive. The state can still be
  // locked here because the port's destructor calls this before its own members are destroyed.
  return std::make_unique<SimTapPort>(state, [hub = std::weak_ptr<Taps>(taps_), weak = std::weak_ptr<TapState>(state)] {
    auto taps = hub.lock();
    if (!taps) return;
    auto gone = weak.lock();
    std::lock_guard lock(taps->mutex);
    std::erase(taps->list, gone);
  });
}

std::uint64_t SimEventHub::combined_flags() {
  std::lock_guard lock(mutex_);
  return flags_;
}

std::optional<std::uint32_t> SimEventHub::event_counter(TapEventType type) {
  std::lock_guard lock(mutex_);
  switch (type) {
    case TapEventType::KeyDown:
      return key_downs_;
    case TapEventType::LeftMouseDown:
      return left_downs_;
    case TapEventType::RightMouseDown:
      return right_downs_;
    case TapEventType::OtherMouseDown:
      return other_downs_;
    // Event types without a counter answer zero, not an empty optional.
    default:
      return 0;
  }
}

// The caller holds mutex_ and has already updated the held keys. Flags are rebuilt from what is
// still down, so when two held keys share a flag, releasing one leaves it set.
TapEvent SimEventHub::key_event_locked(std::uint16_t key_code, bool down) {
  std::uint64_t flags = caps_locked_ ? tap_flags::ALPHA_SHIFT : 0;
  for (auto held : held_keys_) flags |= flag_of_modifier_key(held);
  flags_ = flags;
  TapEventType type = down ? TapEventType::KeyDown : TapEventType::KeyUp;
  if (is_modifier_key(key_code) || key_code == tap_keys::CAPS_LOCK) type = TapEventType::FlagsChanged;
  return TapEvent{type, key_code, flags, 0};
}

TapVerdict SimEventHub::press_key(std::uint16_t key_code) {
  TapEvent event;
  {
    std::lock_guard lock(mutex_);
    bool held = std::ranges::find(held_keys_, key_code) != held_keys_.end();
    // A held modifier does not repeat.
    if (held && is_modifier_key(key_code)) return TapVerdict::Pass;
    // Caps lock never enters held_keys_, so release_key() finds nothing to release and posts
    // nothing.
    if (key_code == tap_keys::CAPS_LOCK) {
      caps_locked_ = !caps_locked_;
    } else if (!held) {
      held_keys_.push_back(key_code);
    }
    event = key_event_locked(key_code, true);
  }
  // Posted after the lock is dropped, because post() takes mutex_ itself and a callback may ask
  // for combined_flags().
  return post(event);
}

TapVerdict SimEventHub::release_key(std::uint16_t key_code) {
  TapEvent event;
  {
    std::lock_guard lock(mutex_);
    auto it = std::ranges::find(held_keys_, key_code);
    if (it == held_keys_.end()) return TapVerdict::Pass;
    held_keys_.erase(it);
    event = key_event_locked(key_code, false);
  }
  return post(event);
}

TapVerdict SimEventHub::press_button(std::int64_t button) {
  TapEventType type = button == 0   ? TapEventType::LeftMouseDown
                      : button == 1 ? TapEventType::RightMouseDown
                                    : TapEventType::OtherMouseDown;
  return post(TapEvent{type, 0, combined_flags(), button});
}

TapVerdict SimEventHub::release_button(std::int64_t button) {
  TapEventType type = button == 0   ? TapEventType::LeftMouseUp
                      : button == 1 ? TapEventType::RightMouseUp
                                    : TapEventType::OtherMouseUp;
  return post(TapEvent{type, 0, combined_flags(), button});
}

TapVerdict SimEventHub::post(const TapEvent& event) {
  std::lock_guard order(post_mutex_);
  {
    // Counted before any tap is asked, so swallowed presses and auto-repeats count too: one press
    // and two repeats add 3 to key_downs_.
    std::lock_guard lock(mutex_);
    switch (event.type) {
      case TapEventType::KeyDown:
        ++key_downs_;
        break;
      case TapEventType::LeftMouseDown:
        ++left_downs_;
        break;
      case TapEventType::RightMouseDown:
        ++right_downs_;
        break;
      case TapEventType::OtherMouseDown:
        ++other_downs_;
        break;
      default:
        break;
    }
  }
  return deliver(event);
}

TapVerdict SimEventHub::deliver(const TapEvent& event) {
  std::vector<std::shared_ptr<TapState>> taps;
  bool keyed = event.type == TapEventType::KeyDown || event.type == TapEventType::KeyUp;
  // With secure input on, the copied list stays empty for key down and up, so the loop asks
  // nobody. Modifier changes and mouse events still go through the taps.
  if (!(keyed && secure_input_ && secure_input_->enabled())) {
    std::lock_guard lock(taps_->mutex);
    // Working on a copy frees the list's mutex during the wait, so taps can be created or closed
    // meanwhile.
    taps = taps_->list;
  }
  for (const auto& tap : taps) {
    // The first swallow ends the path: older taps never see the event and it is not recorded as
    // delivered.
    if (ask_tap(*tap, event, false) == TapVerdict::Swallow) return TapVerdict::Swallow;
  }
  std::lock_guard lock(mutex_);
  delivered_.push_back(event);
  return TapVerdict::Pass;
}

// Does not take post_mutex_, so it can release a post that is waiting on a tap.
void SimEventHub::disable_taps() {
  std::lock_guard lock(taps_->mutex);
  for (const auto& tap : taps_->list) {
    std::lock_guard inner(tap->mutex);
    tap->enabled = false;
    tap->cv.notify_all();
  }
}

void SimEventHub::send_disable_notice(TapEventType reason) {
  std::lock_guard order(post_mutex_);
  std::vector<std::shared_ptr<TapState>> taps;
  {
    std::lock_guard lock(taps_->mutex);
    taps = taps_->list;
  }
  TapEvent notice{reason, 0, 0, 0};
  // The verdict is dropped, and a notice is neither counted nor recorded as delivered.
  for (const auto& tap : taps) (void)ask_tap(*tap, notice, true);
}

void SimEventHub::invalidate_taps() {
  std::lock_guard lock(taps_->mutex);
  for (const auto& tap : taps_->list) {
    std::lock_guard inner(tap->mutex);
    tap->valid = false;
    tap->cv.notify_all();
  }
}

std::vector<TapEvent> SimEventHub::delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void SimEventHub::forget_delivered() {
  std::lock_guard lock(mutex_);
  delivered_.clear();
  delivered_.shrink_to_fit();
}

std::vector<std::vector<SwallowChord>> SimEventHub::swallow_chords() const {
  std::lock_guard lock(taps_->mutex);
  std::vector<std::vector<SwallowChord>> out;
  for (const auto& tap : taps_->list) {
    std::lock_guard inner(tap->mutex);
    out.push_back(tap->chords);
  }
  return out;
}

// Disabled and invalidated taps still count; a tap leaves the list only when its port is
// destroyed.
std::size_t SimEventHub::live_taps() const {
  std::lock_guard lock(taps_->mutex);
  return taps_->list.size();
}

}  // namespace platform::sim
