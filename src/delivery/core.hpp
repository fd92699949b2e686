#pragma once
// What text delivery works with: the desktop facilities, the clipboard write, the
// injected clock, the settings, the neighbouring subsystems it calls, and its own
// process-wide records (the synthesiser, the pending paste transaction, the receipt
// counter, the last paste). The running app makes one for the run; tests make fresh ones.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "actions/dictation_state.hpp"
#include "platform/desktop.hpp"
#include "settings/app_settings.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"
#include "utils/threads.hpp"

namespace platform {
class Clipboard;
class KeyEvents;
}  // namespace platform
namespace delivery {
struct Destination;
}
namespace delivery::paste_tx {
struct MacPending;
}

namespace delivery {

// The neighbouring subsystems, as the running app provides them. Any thread unless noted.
class Neighbours {
 public:
  virtual ~Neighbours() = default;
  // Queues the closure for the main thread; false when the loop is gone.
  virtual bool post_to_main(std::function<void()> fn) = 0;
  // Emits an event to every window; false when it could not be sent.
  virtual bool emit(std::string_view event, const std::string& payload_json) = 0;
  // Main thread.
  virtual void show_main_window() = 0;
  // Main thread: hides the main window and this application so the previous one gets the
  // focus back.
  virtual void hide_for_paste() = 0;
  // The capsule notice with a preview of `text`; `copyable` adds the copy button.
  virtual void show_copy_notice(const std::string& notice, const std::string& text, bool copyable) = 0;
  // The notice in the capsule for its usual time.
  virtual void show_notice(const std::string& notice) = 0;
  virtual void set_tray_idle() = 0;
  // A usage event with an optional "reason" property.
  virtual void telemetry_event(std::string_view name, std::optional<std::string_view> reason = std::nullopt) = 0;
  virtual void telemetry_once(std::string_view key, std::string_view name) = 0;
  // Makes the dictation's timing record the current one, for the paste to close.
  virtual void begin_span(telemetry::Span span, utils::Clock::Instant released) = 0;
  // Keeps a timing record as it stands, without end-to-end marks.
  virtual void record_span(telemetry::Span span) = 0;
  // Closes the dictation's timing record: the key-up-to-instant duration, and with
  // `receipt` also as the receipt duration.
  virtual void finish_span(std::optional<utils::Clock::Instant> at, bool receipt) = 0;
  virtual void learn_after_paste(const std::string& text, std::shared_ptr<const Destination> destination) = 0;
  virtual void classify_destination_app(const std::string& bundle_id) = 0;
  // Key-down and mouse-down events seen on the desktop so far.
  virtual std::uint64_t input_event_count() = 0;
};

// The one keyboard-event synthesiser, created at most once and never removed.
class SynthSlot {
 public:
  // Null until registered.
  std::shared_ptr<platform::KeyEvents> get() const;
  // False when one was registered already (the offered one is dropped).
  bool put(std::shared_ptr<platform::KeyEvents> keys);
  // Serialises every user of the synthesiser; held for a whole paste path.
  std::mutex& use_mutex() { return use_; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::KeyEvents> keys_;
  std::mutex use_;
};

// The last successful paste, for joining the next dictation into the same field.
struct LastPaste {
  std::optional<std::uint64_t> events_after;
  std::string bundle_id;
  utils::Clock::Instant at{};
};

struct LastPasteSlot {
  std::mutex mutex;
  std::optional<LastPaste> value;
};

struct Core {
  Core(platform::Desktop desktop_, platform::Clipboard& clipboard_, utils::Clock& clock_, Neighbours& host_,
       std::function<settings::AppSettings()> settings_, std::string own_bundle_id_)
      : desktop(desktop_),
        clipboard(clipboard_),
        clock(clock_),
        host(host_),
        settings(std::move(settings_)),
        own_bundle_id(std::move(own_bundle_id_)) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  platform::Desktop desktop;
  platform::Clipboard& clipboard;
  utils::Clock& clock;
  Neighbours& host;
  std::function<settings::AppSettings()> settings;
  std::string own_bundle_id;

  // The dictation flags delivery reads (in-window try, command mode, delivery generation);
  // the running app shares its own, tests get a fresh one with each core.
  std::shared_ptr<actions::DictationState> state = std::make_shared<actions::DictationState>();
  SynthSlot synth;
  // Reads of a published transcript at or after its paste chord; only ever incremented.
  std::atomic<std::uint64_t> receipts{0};
  std::mutex pending_mutex;
  std::shared_ptr<paste_tx::MacPending> pending;
  LastPasteSlot last_paste;
  // The main window was brought forward once for the missing Accessibility grant.
  std::atomic<bool> shown_for_accessibility{false};
  // Delivery threads started and not yet ended; a test that sees every one of them
  // waiting on the clock knows the deliveries are quiet.
  std::atomic<int> threads_alive{0};
  // The delivery threads, joined at exit while the parts they reach still exist.
  utils::ThreadSet threads;
};

// Starts a delivery thread of the core's set that holds the core; its failures are logged.
// Nothing starts once the set has been joined.
void spawn_thread(const std::shared_ptr<Core>& core, std::function<void()> body);

}  // namespace delivery
