#pragma once
// Everything telemetry has not uploaded yet, in memory only: the span of the dictation
// being delivered, a ring of finished spans and a ring of stamped events, each keeping its
// newest 200. The uploader is the rings' only reader. Any thread may record; nothing here
// blocks beyond one short lock or reports an error to its caller.
//
// Start-up makes the run's buffer and hands it to every sender; tests make their own with a
// fake clock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/event.hpp"
#include "telemetry/utc_stamp.hpp"
#include "utils/brief_mutex.hpp"
#include "utils/clock.hpp"
#include "utils/notifier.hpp"
#include "utils/set_once.hpp"

namespace telemetry {

// Timing marks of one dictation in ms; absent = not measured.
struct Span {
  std::optional<std::uint64_t> audio_ms;        // audio sent to recognition: (bytes + 16) / 32
  std::optional<std::uint64_t> t_first_sample;  // from the dictation's start
  std::optional<std::uint64_t> t_ws_open;       // from the dictation's start
  std::optional<std::uint64_t> t_fin;           // from the key release
  std::optional<std::uint64_t> t_polish;        // from the key release
  std::optional<std::uint64_t> t_receipt;       // from the key release, verified pastes only
  std::optional<std::uint64_t> e2e_release_ms;  // from the key release to the text landing
  std::string session_id;
  bool operator==(const Span&) const = default;
};

// Milliseconds from `from` to `to`, truncated; 0 when `to` lies before `from`.
std::uint64_t millis_between(utils::Clock::Instant from, utils::Clock::Instant to);

struct Stamped {
  UtcStamp at;
  TelemetryEvent event;
  bool operator==(const Stamped&) const = default;
};

// What one upload takes out of the rings, oldest first.
struct Batch {
  std::vector<Span> spans;
  std::vector<Stamped> events;
  bool empty() const { return spans.empty() && events.empty(); }
};

class Buffer {
 public:
  static constexpr std::size_t RING_CAP = 200;
  static constexpr std::size_t WAKE_AT = 20;

  // `clock` stamps the events; it must outlive the buffer.
  explicit Buffer(utils::Clock& clock);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Stamps the event with the current UTC second and buffers it; wakes the uploader once
  // 20 items wait. Debug log "telemetry {ev}" first.
  void event(TelemetryEvent e);
  // The same with the caller's stamp (the pet's daily summary carries its day), which must
  // have the stamp's form YYYY-MM-DDTHH:MM:SSZ.
  void event_at(std::string_view at, TelemetryEvent e);
  // Records the event only when the marker "telemetry.<key>" in dir() could be created
  // now (not there before); nothing while dir() is unset.
  void once(std::string_view key, TelemetryEvent e);

  // Makes the span current, measured from `released` (the key release). A span still
  // current moves to the ring unchanged. Never wakes the uploader.
  void begin_span(Span span, utils::Clock::Instant released);
  // Closes the current span: with `landed`, e2e_release_ms (and t_receipt when `receipt`)
  // from its start; without, both absent. No current span: nothing.
  void finish_span(std::optional<utils::Clock::Instant> landed, bool receipt);
  // A span straight into the ring, without end-to-end marks.
  void record_span(Span span);

  // The uploader's drain: at most `max_each` of each ring, oldest first. Re-arms the
  // wake-up: the next item that finds 20 waiting signals again.
  Batch take(std::size_t max_each);
  // A failed batch goes back in front of what arrived meanwhile; each ring then keeps its
  // newest 200.
  void put_back(Batch batch);
  // Copies of the rings, oldest first, and the current span (tests, diagnostics).
  Batch snapshot() const;
  std::optional<Span> current_span() const;

  // The uploader's wake-up signal (one stored permit).
  utils::Notifier& flush() { return flush_; }
  // The application data folder as telemetry knows it; set once at start.
  bool set_dir(std::filesystem::path dir) { return dir_.set(std::move(dir)); }
  std::optional<std::filesystem::path> dir() const { return dir_.get(); }
  // The folder whose run marker the latest start wrote (DIR in a real run; tests start
  // several runs in one process); the clean exit removes that marker.
  void set_marker_dir(std::filesystem::path dir) {
    std::lock_guard lock(mutex_);
    marker_dir_ = std::move(dir);
  }
  std::optional<std::filesystem::path> marker_dir() const {
    std::lock_guard lock(mutex_);
    return marker_dir_;
  }
  // Set once at start: the previous run left its run marker behind.
  void set_previous_run_unclean(bool unclean) { previous_run_unclean_.store(unclean); }
  bool previous_run_unclean() const { return previous_run_unclean_.load(); }

 private:
  void record_stamped(UtcStamp at, TelemetryEvent e);
  void push_span_locked(Span span);
  // Takes `stamped`; an oldest entry dropped to make room is handed back in it.
  void push_stamped_locked(Stamped& stamped);
  // True once per drain, when 20 items first wait: a signal while the permit is stored
  // adds nothing, and with the rings full every event would pay for one.
  bool wake_due_locked();

  utils::Clock& clock_;
  mutable utils::BriefMutex mutex_;
  struct Current {
    Span span;
    utils::Clock::Instant released;
  };
  std::optional<Current> current_;
  std::deque<Span> spans_;
  std::deque<Stamped> events_;
  bool wake_armed_ = true;
  utils::Notifier flush_;
  utils::SetOnce<std::filesystem::path> dir_;
  std::optional<std::filesystem::path> marker_dir_;
  std::atomic<bool> previous_run_unclean_{false};
};

}  // namespace telemetry
