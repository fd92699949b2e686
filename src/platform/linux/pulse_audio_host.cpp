/*
 * Lists devices, captures from sources and plays clips through a PulseAudio server, turning its
 * asynchronous calls into blocking ones. A caller takes the loop lock, starts an operation with a
 * result struct on its own stack, and waits until a callback on the loop thread fills the struct
 * and signals. connect must succeed before any other call. If the server later goes away, a timer
 * replaces the context until one connects, and a generation counter and the watchers report the
 * change. Queries made meanwhile fail with a server-down error.
 */
#include "platform/linux/pulse_audio_host.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "logging/log.hpp"

namespace platform::linux_impl {

namespace {

// Holds the threaded main loop's lock for a scope. Callbacks run on the loop's thread with
// the lock held, so nothing here waits for a callback while holding another lock.
class LoopLock {
 public:
  // The loop's lock is recursive, so taking it again on the same thread does not deadlock by
  // itself. A wait under two levels is another matter, so methods that wait finish their lookups
  // before taking the lock.
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  // A copy would unlock the loop a second time.
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// A device as the server describes it. info is what callers receive, while pulse_name is the key
// for connecting streams and for matching the server's defaults.
struct DeviceRecord {
  AudioDeviceInfo info;
  std::string pulse_name;
  pa_sample_spec spec{};
  bool is_monitor = false;
  bool muted = false;
};

// What a list or lookup callback gathers; `done` is set by the final call.
struct Gather {
  pa_threaded_mainloop* loop;
  std::vector<DeviceRecord> records;
  bool done = false;
};

template <typename Info>
DeviceRecord record_of(const Info* i) {
  // The server's info struct is valid only during the callback, so the strings are copied. The
  // description is preferred for display, then the name, then an empty string.
  DeviceRecord r;
  r.info.id = i->index;
  r.info.name = i->description ? i->description : (i->name ? i->name : "");
  r.pulse_name = i->name ? i->name : "";
  r.spec = i->sample_spec;
  r.muted = i->mute != 0;
  return r;
}

void on_source(pa_context*, const pa_source_info* i, int eol, void* user) {
  auto* g = static_cast<Gather*>(user);
  // A nonzero eol ends the listing, positive at its normal end and negative on an error. Both set
  // done, so looking up an unknown index finishes with no records instead of leaving the caller
  // waiting.
  if (eol != 0 || i == nullptr) {
    g->done = true;
    pa_threaded_mainloop_signal(g->loop, 0);
    return;
  }
  DeviceRecord r = record_of(i);
  // Only sources set this flag; records of sinks keep the default false.
  r.is_monitor = i->monitor_of_sink != PA_INVALID_INDEX;
  g->records.push_back(std::move(r));
}

void on_sink(pa_context*, const pa_sink_info* i, int eol, void* user) {
  auto* g = static_cast<Gather*>(user);
  if (eol != 0 || i == nullptr) {
    g->done = true;
    pa_threaded_mainloop_signal(g->loop, 0);
    return;
  }
  g->records.push_back(record_of(i));
}

struct ServerDefaults {
  pa_threaded_mainloop* loop;
  std::string source;
  std::string sink;
  bool done = false;
};

void on_server(pa_context*, const pa_server_info* i, void* user) {
  auto* d = static_cast<ServerDefaults*>(user);
  // A failed request passes null: the names stay empty, but done is still set so that the waiting
  // caller wakes.
  if (i != nullptr) {
    d->source = i->default_source_name ? i->default_source_name : "";
    d->sink = i->default_sink_name ? i->default_sink_name : "";
  }
  d->done = true;
  pa_threaded_mainloop_signal(d->loop, 0);
}

// The result of an operation that only succeeds or fails. done says that the answer came, success
// what it was, and a caller needs both.
struct Outcome {
  pa_threaded_mainloop* loop;
  bool success = false;
  bool done = false;
};

void on_success(pa_context*, int success, void* user) {
  auto* o = static_cast<Outcome*>(user);
  o->success = success != 0;
  o->done = true;
  pa_threaded_mainloop_signal(o->loop, 0);
}

void on_stream_success(pa_stream*, int success, void* user) {
  on_success(nullptr, success, user);
}

// The capture clients listing ends with eol 1; a server that refuses it ends with eol -1.
void on_source_output(pa_context*, const pa_source_output_info* i, int eol, void* user) {
  auto* o = static_cast<Outcome*>(user);
  // The entries themselves are skipped, because only the way the listing ends matters here.
  if (eol == 0 && i != nullptr) return;
  o->success = eol > 0;
  o->done = true;
  pa_threaded_mainloop_signal(o->loop, 0);
}

// The host's error code for a server error number.
std::string_view code_of(int error) {
  // Several server errors share one host code: a refused connection, a terminated one and a killed
  // client all read as the server being down. Numbers not listed here become the general backend
  // error.
  switch (error) {
    case PA_ERR_ACCESS: return AUDIO_PERMISSION_DENIED;
    case PA_ERR_BUSY: return AUDIO_BUSY;
    case PA_ERR_NOENTITY: return AUDIO_NOT_FOUND;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID: return AUDIO_UNSUPPORTED;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED: return AUDIO_SERVER_DOWN;
    default: return AUDIO_BACKEND;
  }
}

PlatformError server_down() {
  return {std::string(AUDIO_SERVER_DOWN), "sound server is not connected"};
}

class PulseHost;

// One capture stream. Its callbacks run on the loop thread; the destructor disconnects
// under the loop lock, so no callback runs once it returns.
class PulseInputStream final : public InputStream {
 public:
  PulseInputStream(PulseHost& host, pa_stream* stream, InputDataFn data, InputErrorFn error)
      : host_(host), stream_(stream), data_(std::move(data)), error_(std::move(error)) {}
  ~PulseInputStream() override;
  PResult<void> play() override { return cork(false); }
  PResult<void> pause() override { return cork(true); }

  static void on_read(pa_stream* s, std::size_t, void* user);
  static void on_state(pa_stream* s, void* user);

 private:
  PResult<void> cork(bool corked);

  PulseHost& host_;
  pa_stream* stream_;
  InputDataFn data_;
  InputErrorFn error_;
  // Set once the record connection was started; the destructor disconnects only then.
  bool connected_ = false;
  friend class PulseHost;
};

class PulseHost final : public AudioHost {
 public:
  ~PulseHost() override {
    if (loop_) {
      LoopLock lock(loop_);
      // Set before anything is torn down, so that a state change or timer during shutdown does not
      // plan another reconnect.
      shutting_down_ = true;
      if (retry_event_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(retry_event_);
        retry_event_ = nullptr;
      }
      drop_context();
    }
    if (loop_) {
      // Stopping joins the loop thread, which needs the lock to finish. That is why the lock's
      // scope above has to close first.
      pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
    }
  }

  PResult<void> connect(const PulseOptions& options);

  PResult<std::vector<AudioDeviceInfo>> input_devices() override {
    // A monitor records what a sink plays: never a microphone.
    auto all = sources();
    if (!all) return std::unexpected(all.error());
    std::vector<AudioDeviceInfo> out;
    for (auto& r : *all) {
      if (!r.is_monitor) out.push_back(r.info);
    }
    return out;
  }
  PResult<std::vector<AudioDeviceInfo>> output_devices() override {
    auto all = sinks();
    if (!all) return std::unexpected(all.error());
    std::vector<AudioDeviceInfo> out;
    for (auto& r : *all) out.push_back(r.info);
    return out;
  }
  PResult<AudioDeviceInfo> default_input() override { return default_device(true); }
  PResult<AudioDeviceInfo> default_output() override { return default_device(false); }

  std::optional<std::string> device_name(AudioDeviceId device) override {
    // Sources are asked before sinks, so where both have the same index the source's name is
    // returned. Any failure, a lost server included, simply moves on to the next lookup.
    if (auto r = source(device)) return r->info.name;
    if (auto r = sink(device)) return r->info.name;
    return std::nullopt;
  }
  std::optional<std::uint32_t> nominal_sample_rate(AudioDeviceId device) override {
    // Going through input_source means that a sink's id or a monitor gives nullopt here.
    auto r = input_source(device);
    if (!r) return std::nullopt;
    return r->spec.rate;
  }
  PResult<StreamConfig> default_input_config(AudioDeviceId device) override {
    auto r = input_source(device);
    if (!r) return std::unexpected(r.error());
    return StreamConfig{std::nullopt, r->spec.rate, static_cast<std::uint16_t>(r->spec.channels), SampleFormat::F32};
  }
  PResult<std::vector<StreamConfigRange>> input_config_ranges(AudioDeviceId device) override {
    auto r = input_source(device);
    if (!r) return std::unexpected(r.error());
    // The server converts to whatever a client asks; F32 at the source's rate loses nothing.
    return std::vector<StreamConfigRange>{
        {std::nullopt, r->spec.rate, r->spec.rate, static_cast<std::uint16_t>(r->spec.channels), SampleFormat::F32}};
  }

  PResult<std::unique_ptr<InputStream>> build_input_stream(AudioDeviceId device, const StreamConfig& config,
                                                           InputDataFn data, InputErrorFn error) override;
  PResult<void> play(std::optional<AudioDeviceId> output, PcmClip clip, float gain) override;
  PResult<bool> output_muted(AudioDeviceId output) override {
    auto r = sink(output);
    if (!r) return std::unexpected(r.error());
    return r->muted;
  }
  PResult<void> set_output_muted(AudioDeviceId output, bool muted) override {
    LoopLock lock(loop_);
    if (!ready()) return std::unexpected(server_down());
    Outcome o{loop_};
    // wait reports whether an answer came at all, and the check after it whether the server
    // accepted the change.
    if (!wait(pa_context_set_sink_mute_by_index(context_, output, muted ? 1 : 0, on_success, &o), o.done)) {
      return std::unexpected(backend_error());
    }
    if (!o.success) return std::unexpected(PlatformError{std::string(AUDIO_NOT_FOUND), "no such sink"});
    return {};
  }

  bool lists_audio_processes() override {
    LoopLock lock(loop_);
    if (!ready()) return false;
    Outcome o{loop_};
    // Support is probed by running the listing once: a refusal, a lost connection and a server
    // that is not ready all read as false.
    return wait(pa_context_get_source_output_info_list(context_, on_source_output, &o), o.done) && o.success;
  }

  // Read without the loop lock, hence atomic. Callers compare it with an earlier value to learn
  // whether their device list is stale.
  std::uint64_t device_list_generation() override { return generation_.load(); }

  std::optional<Subscription> watch_devices(std::function<void()> changed) override {
    std::lock_guard lock(watchers_mutex_);
    const int id = next_watcher_++;
    watchers_[id] = std::move(changed);
    // The handle captures this host, so it must be dropped before the host is destroyed.
    return Subscription([this, id] {
      std::lock_guard inner(watchers_mutex_);
      watchers_.erase(id);
    });
  }

  pa_threaded_mainloop* loop() const { return loop_; }
  // The current error, classed (loop lock held). A context that is not connected means
  // the server is away, whatever the last error number says.
  PlatformError backend_error() const {
    if (!ready()) return server_down();
    const int error = pa_context_errno(context_);
    return {std::string(code_of(error)), pa_strerror(error)};
  }
  bool ready() const { return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY; }
  // Waits (loop lock held) until the operation ends; false when it could not start or
  // ended without its answer (the connection dropped meanwhile).
  bool wait(pa_operation* op, const bool& done) {
    if (op == nullptr) return false;
    // done is a reference, so each pass sees what the callback wrote. The wait releases the loop
    // lock while it sleeps, and any signal can wake it, including one meant for another caller, so
    // both conditions are tested again. A lost connection cancels the operation, which ends the
    // loop with done still false.
    while (!done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
    return done;
  }

 private:
  // Runs one device query, started by `start` under the loop lock, and collects its records.
  template <typename Start>
  PResult<std::vector<DeviceRecord>> gather(Start start) {
    LoopLock lock(loop_);
    if (!ready()) return std::unexpected(server_down());
    // The callbacks write into this local, which is sound because wait returns only after the
    // final call or once the operation has stopped running.
    Gather g{loop_};
    if (!wait(start(&g), g.done)) return std::unexpected(backend_error());
    return std::move(g.records);
  }
  static PResult<DeviceRecord> only(PResult<std::vector<DeviceRecord>> found, const char* missing) {
    // Passes on a query error, turns an empty result into a not-found error carrying the given
    // text, and otherwise takes the first record.
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::unexpected(PlatformError{std::string(AUDIO_NOT_FOUND), missing});
    return std::move(found->front());
  }
  PResult<std::vector<DeviceRecord>> sources() {
    return gather([&](Gather* g) { return pa_context_get_source_info_list(context_, on_source, g); });
  }
  PResult<std::vector<DeviceRecord>> sinks() {
    return gather([&](Gather* g) { return pa_context_get_sink_info_list(context_, on_sink, g); });
  }
  PResult<DeviceRecord> source(AudioDeviceId id) {
    return only(gather([&](Gather* g) { return pa_context_get_source_info_by_index(context_, id, on_source, g); }),
                "no such source");
  }
  // A source that may serve as a microphone.
  PResult<DeviceRecord> input_source(AudioDeviceId id) {
    auto r = source(id);
    // A monitor gets the same error as an unknown id, so callers cannot open one even if they hold
    // its index.
    if (r && r->is_monitor) return std::unexpected(PlatformError{std::string(AUDIO_NOT_FOUND), "no such source"});
    return r;
  }
  PResult<DeviceRecord> sink(AudioDeviceId id) {
    return only(gather([&](Gather* g) { return pa_context_get_sink_info_by_index(context_, id, on_sink, g); }),
                "no such sink");
  }
  PResult<AudioDeviceInfo> default_device(bool input) {
    ServerDefaults d{loop_};
    {
      LoopLock lock(loop_);
      if (!ready()) return std::unexpected(server_down());
      if (!wait(pa_context_get_server_info(context_, on_server, &d), d.done)) {
        return std::unexpected(backend_error());
      }
    }
    const std::string& name = input ? d.source : d.sink;
    auto all = input ? sources() : sinks();
    if (!all) return std::unexpected(all.error());
    for (auto& r : *all) {
      // The server gives its default as a name, so it is matched against the listing to get an
      // index. If the default source is the monitor of a sink, the match is passed over and the
      // fallback below picks the first source that is not a monitor.
      if (!name.empty() && r.pulse_name == name && !r.is_monitor) return r.info;
    }
    // With a monitor (or nothing) as the server's default source, the first real
    // microphone is the input; without one there is none.
    if (input) {
      for (auto& r : *all) {
        if (!r.is_monitor) return r.info;
      }
    }
    // An output has no fallback: a default sink that is unnamed or not in the list ends here.
    return std::unexpected(PlatformError{std::string(AUDIO_NOT_FOUND), "no default device"});
  }

  static void on_context_state(pa_context* c, void* user) {
    auto* self = static_cast<PulseHost*>(user);
    // Signalled before the early return, so that waiting threads look again at their operation
    // whichever way this change is handled.
    pa_threaded_mainloop_signal(self->loop_, 0);
    // Changes of a context that has already been replaced or is being dropped are ignored.
    if (c != self->context_ || self->shutting_down_) return;
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY:
        // A subscription belongs to its context, so it is set up again each time a new one becomes
        // ready.
        pa_context_set_subscribe_callback(c, on_subscription, self);
        if (auto* op = pa_context_subscribe(
                c,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                    PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr)) {
          // The reply is not awaited, because this is the loop thread and waiting here would block
          // the very thread that delivers it.
          pa_operation_unref(op);
        }
        if (self->lost_) {
          self->lost_ = false;
          // Loss and return each count as a change: generation 4 becomes 5 when the server goes
          // and 6 when it is back, so a list read before the loss cannot pass for current.
          ++self->generation_;
          self->tell_watchers();
          LOG_INFO("Sound server is back; device list refreshed");
        }
        self->connected_once_ = true;
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        // Only a connection that once worked is retried; the first connect reports its failure.
        if (!self->connected_once_) break;
        // Failed retries arrive here as well. lost_ keeps them from raising the generation and
        // telling the watchers again for the same outage.
        if (!self->lost_) {
          self->lost_ = true;
          ++self->generation_;  // every device went with the server
          self->tell_watchers();
          LOG_WARN("Lost the sound server ({}); reconnecting", pa_strerror(pa_context_errno(c)));
        }
        self->schedule_reconnect();
        break;
      default:
        break;
    }
  }

  static void on_subscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* user) {
    auto* self = static_cast<PulseHost*>(user);
    // One number holds both parts: for 0x21 the low bits give 1, a source, and the type bits give
    // 0x20, a removal.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The server's record changes when a default device moves; a device's own changes
    // (volume, ports) are left out, since they come in floods and change nothing watched.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
      // The generation stays as it is, since a moved default leaves the list of devices unchanged.
      if (kind == PA_SUBSCRIPTION_EVENT_CHANGE) self->tell_watchers();
      return;
    }
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
      ++self->generation_;
      self->tell_watchers();
    }
  }

  // Loop thread. Called under the watchers' lock, so a dropped subscription is never
  // called afterwards.
  void tell_watchers() {
    // The mutex is not recursive, so a watcher must not subscribe or drop its own handle from
    // inside the call. It must not run a device query either, because that would wait on the loop
    // thread it is running on.
    std::lock_guard lock(watchers_mutex_);
    for (const auto& [_, fn] : watchers_) fn();
  }

  // Loop thread, lock held.
  void schedule_reconnect() {
    // A pending timer is kept, so repeated failures still lead to a single retry.
    if (retry_event_ != nullptr || shutting_down_) return;
    timeval when{};
    pa_gettimeofday(&when);
    // The timer takes an absolute time, so the interval is added to the clock: 2000 ms becomes
    // 2,000,000 microseconds from now.
    pa_timeval_add(&when, static_cast<pa_usec_t>(options_.reconnect_interval.count()) * PA_USEC_PER_MSEC);
    retry_event_ = pa_threaded_mainloop_get_api(loop_)->time_new(pa_threaded_mainloop_get_api(loop_), &when,
                                                                  on_retry, this);
  }

  static void on_retry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
    auto* self = static_cast<PulseHost*>(user);
    // The event is freed and its pointer cleared first; otherwise schedule_reconnect below would
    // take it for a pending timer and do nothing.
    api->time_free(event);
    self->retry_event_ = nullptr;
    if (self->shutting_down_) return;
    // A failed context cannot be connected again, so each attempt starts with a new one.
    self->drop_context();
    // Success here only means that the attempt has started. Its outcome arrives in
    // on_context_state, which plans the next retry if it fails.
    if (!self->new_context() || self->start_connect() < 0) {
      self->drop_context();
      self->schedule_reconnect();
    }
  }

  // Lock held (or the loop not yet running).
  bool new_context() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), options_.client_name.c_str());
    if (!context_) return false;
    pa_context_set_state_callback(context_, on_context_state, this);
    return true;
  }
  int start_connect() {
    // Without a configured server the library picks its default. NOAUTOSPAWN keeps it from
    // launching a sound daemon when none is running.
    return pa_context_connect(context_, options_.server ? options_.server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                              nullptr);
  }
  void drop_context() {
    if (!context_) return;
    pa_context* c = context_;
    // context_ is cleared and the callbacks removed before disconnecting, so the disconnect's own
    // state change is not taken for a lost server.
    context_ = nullptr;
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_set_subscribe_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
  }

  PulseOptions options_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;  // replaced on reconnect; read and written with the loop lock
  pa_time_event* retry_event_ = nullptr;
  // Tells a first connection that failed, which connect reports to its caller, from a working one
  // that was lost and is retried.
  bool connected_once_ = false;
  bool lost_ = false;  // between losing the server and having it back
  bool shutting_down_ = false;
  std::atomic<std::uint64_t> generation_{0};
  std::mutex watchers_mutex_;
  std::map<int, std::function<void()>> watchers_;
  int next_watcher_ = 0;
  friend class PulseInputStream;
};

PResult<void> PulseHost::connect(const PulseOptions& options) {
  options_ = options;
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return std::unexpected(PlatformError{std::string(AUDIO_BACKEND), "cannot create main loop"});
  // The loop thread does not run yet, so creating and connecting the context needs no lock. On any
  // failure below, the host's destructor releases what was already made.
  if (!new_context()) return std::unexpected(PlatformError{std::string(AUDIO_BACKEND), "cannot create context"});
  if (start_connect() < 0) {
    return std::unexpected(PlatformError{std::string(AUDIO_SERVER_DOWN), pa_strerror(pa_context_errno(context_))});
  }
  if (pa_threaded_mainloop_start(loop_) < 0) {
    return std::unexpected(PlatformError{std::string(AUDIO_BACKEND), "cannot start main loop"});
  }
  // Connection progress arrives as state changes; poll them against the time limit.
  const auto deadline = std::chrono::steady_clock::now() + options.connect_timeout;
  for (;;) {
    pa_context_state_t state;
    {
      LoopLock lock(loop_);
      state = pa_context_get_state(context_);
    }
    if (state == PA_CONTEXT_READY) return {};
    if (!PA_CONTEXT_IS_GOOD(state)) {
      LoopLock lock(loop_);
      return std::unexpected(PlatformError{std::string(AUDIO_SERVER_DOWN), pa_strerror(pa_context_errno(context_))});
    }
    // The limit is tested after the state, so even a zero timeout looks at the connection once.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(PlatformError{std::string(AUDIO_SERVER_DOWN), "timed out connecting to the sound server"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

PulseInputStream::~PulseInputStream() {
  LoopLock lock(host_.loop());
  // Callbacks are removed before the disconnect, so the stream's own termination does not reach
  // the owner's callbacks.
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  if (connected_) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
}

void PulseInputStream::on_read(pa_stream* s, std::size_t, void* user) {
  auto* self = static_cast<PulseInputStream*>(user);
  const void* data = nullptr;
  std::size_t bytes = 0;
  // One read callback may stand for several fragments, so the loop continues until the server's
  // buffer is empty.
  while (pa_stream_readable_size(s) > 0) {
    if (pa_stream_peek(s, &data, &bytes) < 0) return;
    // Zero bytes means that there is nothing to take, and dropping would be an error. A hole
    // differs: data is null but bytes is not zero, and it must be dropped like a normal fragment.
    if (bytes == 0) return;
    // A hole (no data) is audio the server lost; the callback counts it as dropped.
    self->data_(data, bytes / sizeof(float));
    pa_stream_drop(s);
  }
}

void PulseInputStream::on_state(pa_stream* s, void* user) {
  auto* self = static_cast<PulseInputStream*>(user);
  switch (pa_stream_get_state(s)) {
    case PA_STREAM_FAILED:
      // With DONT_MOVE the server kills the stream when its source goes away.
      self->error_(StreamFault::DeviceGone);
      break;
    default:
      break;
  }
  // Wakes build_input_stream, which sleeps until the stream is ready or has failed.
  pa_threaded_mainloop_signal(self->host_.loop(), 0);
}

PResult<void> PulseInputStream::cork(bool corked) {
  LoopLock lock(host_.loop());
  // After a server loss the stream still belongs to the old context and is not revived by the
  // reconnect, so it fails here and the owner has to build a new one.
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
    return std::unexpected(PlatformError{std::string(AUDIO_DEVICE_GONE), "stream is not ready"});
  }
  Outcome o{host_.loop()};
  if (!host_.wait(pa_stream_cork(stream_, corked ? 1 : 0, on_stream_success, &o), o.done)) {
    return std::unexpected(host_.backend_error());
  }
  if (!o.success) return std::unexpected(host_.backend_error());
  return {};
}

PResult<std::unique_ptr<InputStream>> PulseHost::build_input_stream(AudioDeviceId device, const StreamConfig& config,
                                                                    InputDataFn data, InputErrorFn error) {
  if (config.sample_format != SampleFormat::F32) {
    return std::unexpected(PlatformError{std::string(AUDIO_UNSUPPORTED), "only F32 capture is offered"});
  }
  // Looked up before the lock is taken, since this query locks and waits by itself.
  auto src = input_source(device);
  if (!src) return std::unexpected(src.error());
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
  if (!pa_sample_spec_valid(&spec)) {
    return std::unexpected(PlatformError{std::string(AUDIO_UNSUPPORTED), "invalid sample specification"});
  }
  LoopLock lock(loop_);
  if (!ready()) return std::unexpected(server_down());
  pa_stream* s = pa_stream_new(context_, "microphone", &spec, nullptr);
  if (!s) return std::unexpected(backend_error());
  // From here on the object owns the stream, so each early return below releases it. Its
  // destructor then takes the loop lock a second time, which the recursive lock allows.
  auto stream = std::make_unique<PulseInputStream>(*this, s, std::move(data), std::move(error));
  // The callbacks receive the heap object's address, which stays the same when the unique_ptr is
  // moved to the caller.
  pa_stream_set_state_callback(s, PulseInputStream::on_state, stream.get());
  pa_stream_set_read_callback(s, PulseInputStream::on_read, stream.get());
  // About 10 ms per callback keeps the ring fed evenly.
  pa_buffer_attr attr{};
  // The largest value leaves the buffer limit to the server.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // For 48000 Hz mono, 10,000 microseconds are 480 samples of 4 bytes, so 1920 bytes.
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
  // The stream starts corked, so no audio is delivered until play() uncorks it, and the caller can
  // finish its own setup first.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(s, src->pulse_name.c_str(), &attr, flags) < 0) {
    return std::unexpected(backend_error());
  }
  stream->connected_ = true;
  for (;;) {
    pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(backend_error());
    // Gives up the lock while sleeping, so the loop thread can run on_state and move the
    // connection forward.
    pa_threaded_mainloop_wait(loop_);
  }
  return std::unique_ptr<InputStream>(std::move(stream));
}

// What the playback callbacks need. They only wake the waiting thread, which then reads the
// stream's state and free space itself.
struct Playback {
  pa_threaded_mainloop* loop;
};

void on_playback_signal(pa_stream*, void* user) {
  pa_threaded_mainloop_signal(static_cast<Playback*>(user)->loop, 0);
}
void on_playback_request(pa_stream*, std::size_t, void* user) {
  pa_threaded_mainloop_signal(static_cast<Playback*>(user)->loop, 0);
}

// Blocks the calling thread until the clip has been played or the stream fails, so it must not be
// called from the loop thread.
PResult<void> PulseHost::play(std::optional<AudioDeviceId> output, PcmClip clip, float gain) {
  std::string sink_name;
  if (output) {
    auto target = sink(*output);
    if (!target) return std::unexpected(target.error());
    sink_name = target->pulse_name;
  }
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, clip.sample_rate, static_cast<std::uint8_t>(clip.channels)};
  if (!pa_sample_spec_valid(&spec)) {
    return std::unexpected(PlatformError{std::string(AUDIO_UNSUPPORTED), "invalid sample specification"});
  }
  LoopLock lock(loop_);
  if (!ready()) return std::unexpected(server_down());
  Playback pb{loop_};
  pa_stream* s = pa_stream_new(context_, "feedback", &spec, nullptr);
  if (!s) return std::unexpected(backend_error());
  // Declared after the lock and pb, so it is destroyed before them: the stream is taken down under
  // the lock, and its callbacks are gone before pb is.
  std::unique_ptr<pa_stream, void (*)(pa_stream*)> owned(s, [](pa_stream* p) {
    pa_stream_set_state_callback(p, nullptr, nullptr);
    pa_stream_set_write_callback(p, nullptr, nullptr);
    pa_stream_disconnect(p);
    pa_stream_unref(p);
  });
  pa_stream_set_state_callback(s, on_playback_signal, &pb);
  pa_stream_set_write_callback(s, on_playback_request, &pb);
  pa_cvolume volume;
  // The gain is limited to the range 0 to 1, so 1.7 plays at full volume and not above it, and
  // every channel gets the same level.
  pa_cvolume_set(&volume, spec.channels, pa_sw_volume_from_linear(std::clamp(gain, 0.0f, 1.0f)));
  // An empty name becomes null, which lets the server choose its default sink.
  if (pa_stream_connect_playback(s, sink_name.empty() ? nullptr : sink_name.c_str(), nullptr, PA_STREAM_NOFLAGS,
                                 &volume, nullptr) < 0) {
    return std::unexpected(backend_error());
  }
  for (pa_stream_state_t state = pa_stream_get_state(s); state != PA_STREAM_READY; state = pa_stream_get_state(s)) {
    if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(backend_error());
    pa_threaded_mainloop_wait(loop_);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(clip.samples.data());
  std::size_t left = clip.samples.size() * sizeof(float);
  while (left > 0) {
    pa_stream_state_t state = pa_stream_get_state(s);
    // Checked on every pass, since the sink or the server can go away in the middle of a clip.
    if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(backend_error());
    std::size_t room = state == PA_STREAM_READY ? pa_stream_writable_size(s) : 0;
    // No room, or the error value -1, means waiting for the next write request or state change and
    // then testing again.
    if (room == 0 || room == static_cast<std::size_t>(-1)) {
      pa_threaded_mainloop_wait(loop_);
      continue;
    }
    std::size_t n = std::min(room, left);
    // Rounds down to whole frames, as a write must not split one: for stereo floats a frame is 8
    // bytes, so room for 4100 gives 4096.
    n -= n % (sizeof(float) * clip.channels);
    if (n == 0) n = left;
    // Without a free callback the library copies the data, so the pointer can move on at once.
    if (pa_stream_write(s, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return std::unexpected(backend_error());
    bytes += n;
    left -= n;
  }
  Outcome drained{loop_};
  // Writing only fills the server's buffer. Draining waits until it has been played; returning
  // earlier would disconnect the stream and cut off the end of the sound.
  if (!wait(pa_stream_drain(s, on_stream_success, &drained), drained.done)) {
    return std::unexpected(backend_error());
  }
  return {};
}

}  // namespace

PResult<std::unique_ptr<AudioHost>> make_pulse_audio_host(PulseOptions options) {
  auto host = std::make_unique<PulseHost>();
  if (auto connected = host->connect(options); !connected) {
    LOG_WARN("Sound server unavailable: {}", connected.error().detail);
    // The half-built host is destroyed on return, which stops its loop, so a caller that wants to
    // try again calls this function anew. Automatic reconnecting starts only after a first
    // success.
    return std::unexpected(connected.error());
  }
  return std::unique_ptr<AudioHost>(std::move(host));
}

}  // namespace platform::linux_impl
