/*
 * Simulates an audio host: devices live in memory and each input stream has a thread of its own.
 * Blocks and holes go to a device's newest stream, while fed float audio is shared by the device's
 * streams and resampled for them; the stream's thread hands either to the data callback. Playback
 * is only noted down. mutex_ guards the device state and each stream has its own mutex; mutex_ is
 * released before a stream's mutex is taken, and callbacks run with neither held.
 */
#include "platform/sim/sim_audio_host.hpp"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include "utils/threads.hpp"

namespace platform::sim {

namespace {

// Bytes of one sample, with I24 packed in three. The return after the switch covers values outside
// the enum; it must not be zero, because run divides by the result.
std::size_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
    case SampleFormat::U8:
      return 1;
    case SampleFormat::I16:
    case SampleFormat::U16:
      return 2;
    case SampleFormat::I24:
      return 3;
    case SampleFormat::I32:
    case SampleFormat::U32:
    case SampleFormat::F32:
      return 4;
    case SampleFormat::I64:
    case SampleFormat::U64:
    case SampleFormat::F64:
      return 8;
  }
  return 1;
}

PlatformError not_found() {
  return {std::string(AUDIO_NOT_FOUND), "no such device"};
}

}  // namespace

// Fed audio of one device, read by whichever of its streams plays.
struct SimAudioHost::Feed {
  // At one block per 10 ms a single stream fills this in about 5 s; older times are then
  // forgotten.
  static constexpr std::size_t HANDED_KEPT = 512;
  // Guards all the fields below. Streams of one device share the feed and its position, so two
  // that play at once split the audio between them instead of each hearing all of it.
  std::mutex m;
  bool active = false;
  std::vector<float> samples;  // interleaved
  std::uint32_t rate = 0;
  std::uint16_t channels = 1;
  double position = 0;  // in source frames
  // When streams were last handed blocks of this audio, oldest first.
  std::deque<std::chrono::steady_clock::time_point> handed;

  // One block of `frames` frames in the stream's rate and channel count: the fed audio,
  // linearly resampled, then zeros once it has run out.
  std::vector<float> next(std::size_t frames, std::uint32_t out_rate, std::uint16_t out_channels) {
    std::lock_guard lock(m);
    // Noted even when the block will be all zeros, so the times show that a stream is reading, not
    // that audio is left.
    handed.push_back(std::chrono::steady_clock::now());
    if (handed.size() > HANDED_KEPT) handed.pop_front();
    std::vector<float> out(frames * out_channels, 0.0F);
    // Whole frames only: samples of an incomplete last frame are ignored.
    const std::size_t total = channels == 0 ? 0 : samples.size() / channels;
    // Source frames per output frame: audio fed at 48000 and read at 16000 gives 3, so a block of
    // 160 frames moves the position by 480.
    const double step = out_rate == 0 ? 0 : static_cast<double>(rate) / out_rate;
    for (std::size_t k = 0; k < frames; ++k) {
      const double at = position + static_cast<double>(k) * step;
      const auto i = static_cast<std::size_t>(at);
      if (i >= total) break;
      const double frac = at - static_cast<double>(i);
      for (std::uint16_t c = 0; c < out_channels; ++c) {
        auto source = [&](std::size_t frame) {
          // Interpolation also reads frame i + 1, which for the last frame lies past the end; it
          // then blends the last frame with itself. total is at least 1 here, since the loop
          // breaks when i reaches it.
          if (frame >= total) frame = total - 1;
          // A mono stream gets the average of all source channels. Otherwise channels map one to
          // one and surplus output channels repeat the last source one: stereo read as four
          // channels gives 0, 1, 1, 1.
          if (out_channels == 1 && channels > 1) {
            float sum = 0;
            for (std::uint16_t s = 0; s < channels; ++s) sum += samples[frame * channels + s];
            return sum / static_cast<float>(channels);
          }
          return samples[frame * channels + std::min<std::uint16_t>(c, channels - 1)];
        };
        out[k * out_channels + c] =
            static_cast<float>(source(i) * (1.0 - frac) + static_cast<double>(source(i + 1)) * frac);
      }
    }
    // Moves on by the full block even when the audio ran out midway. The fraction is kept, so
    // blocks join without a jump when the rates do not divide evenly.
    position += static_cast<double>(frames) * step;
    return out;
  }
};

namespace {

std::vector<std::byte> in_format(const std::vector<float>& samples, SampleFormat format) {
  std::vector<std::byte> bytes;
  if (format == SampleFormat::I16) {
    std::vector<std::int16_t> ints(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Clamping comes first, because a value such as 1.5 would not fit 16 bits once scaled. The
      // cast truncates: 0.5 becomes 16383, and -1 becomes -32767.
      ints[i] = static_cast<std::int16_t>(std::clamp(samples[i], -1.0F, 1.0F) * 32'767.0F);
    }
    bytes.resize(ints.size() * sizeof(std::int16_t));
    std::memcpy(bytes.data(), ints.data(), bytes.size());
    return bytes;
  }
  bytes.resize(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace

// What a stream's thread, its InputStream handle and the host share. The handle owns it and the
// host keeps only a weak pointer. The fields above m are set before the thread starts and not
// changed afterwards; those below it, apart from thread, are guarded by m. host is borrowed and
// must outlive calls to play and pause.
struct SimAudioHost::StreamCore {
  SimAudioHost* host;
  std::shared_ptr<Feed> feed;
  AudioDeviceId device;
  StreamConfig config;
  InputDataFn data;
  InputErrorFn error;

  std::mutex m;
  std::condition_variable cv;
  // A block of samples, or a hole of `hole` samples when the bytes are empty.
  struct Block {
    std::vector<std::byte> bytes;
    std::size_t hole = 0;
  };
  std::deque<Block> queue;
  bool playing = false;
  bool stalled = false;
  // Waits out each pushed block's real length after delivering it; otherwise pushed blocks follow
  // one another at once.
  bool paced = false;
  bool gone = false;
  bool stopping = false;
  // True while the callback runs with m released. The block has already left the queue by then, so
  // wait_delivered needs this to know that it is still being handled.
  bool delivering = false;
  std::thread thread;

  // The caller holds m.
  bool can_deliver_locked() const { return playing && !stalled && !gone; }
  // Called with m held, so the order is m first, then the feed's mutex. Code holding a feed's
  // mutex must not take a stream's.
  bool feed_active() const {
    if (!feed) return false;
    std::lock_guard lock(feed->m);
    return feed->active;
  }
  // 10 ms of fed audio, then a real-time wait of the same length.
  void deliver_fed(std::unique_lock<std::mutex>& lock) {
    // A hundredth of a second: 160 frames at 16000. Rates below 100 would give none, hence the
    // minimum of one.
    const std::size_t frames = std::max<std::uint32_t>(config.sample_rate / 100, 1);
    const std::uint16_t out_channels = std::max<std::uint16_t>(config.channels, 1);
    delivering = true;
    lock.unlock();
    auto bytes = in_format(feed->next(frames, config.sample_rate, out_channels), config.sample_format);
    data(bytes.data(), frames * out_channels);
    lock.lock();
    delivering = false;
    cv.notify_all();
    // Only stopping cuts this wait short. A pause or a pushed block is noticed when it ends, at
    // most about 10 ms later.
    cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return stopping; });
  }
  PResult<void> set_playing(bool on, const char* op);

  // The stream thread's loop. Pushed blocks come first, then fed audio, then empty callbacks when
  // there is neither. m is held throughout except during waits and callbacks, so the callback may
  // itself push blocks or pause the stream.
  void run() {
    std::unique_lock lock(m);
    while (!stopping) {
      if (!can_deliver_locked()) {
        // No predicate is needed: the loop tests both conditions again after any wake-up, and
        // whoever changes a flag notifies.
        cv.wait(lock);
        continue;
      }
      if (queue.empty() && feed_active()) {
        deliver_fed(lock);
        continue;
      }
      if (queue.empty()) {
        // An idle stream still calls back about every millisecond, with null and zero samples,
        // until a block arrives or delivery stops.
        delivering = true;
        lock.unlock();
        data(nullptr, 0);
        lock.lock();
        delivering = false;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::milliseconds(1),
                    [&] { return stopping || !queue.empty() || !can_deliver_locked(); });
        continue;
      }
      auto block = std::move(queue.front());
      queue.pop_front();
      delivering = true;
      lock.unlock();
      // A block of 640 bytes in I16 holds 320 samples.
      const std::size_t samples =
          block.hole > 0 ? block.hole : block.bytes.size() / sample_bytes(config.sample_format);
      // A hole passes null with a non-zero count, which tells it apart from the idle call's null
      // and zero.
      data(block.hole > 0 ? nullptr : block.bytes.data(), samples);
      lock.lock();
      delivering = false;
      cv.notify_all();
      if (paced && config.sample_rate > 0) {
        // The count covers all channels: 320 samples in two channels are 160 frames, which at
        // 16000 make a wait of 10000 microseconds.
        const auto frames = samples / std::max<std::size_t>(config.channels, 1);
        cv.wait_for(lock, std::chrono::microseconds(frames * 1'000'000 / config.sample_rate), [&] { return stopping; });
      }
    }
  }
};

namespace {

class SimInputStream final : public InputStream {
 public:
  explicit SimInputStream(std::shared_ptr<SimAudioHost::StreamCore> core) : core_(std::move(core)) {
    // The thread starts at once but delivers nothing until play. It borrows a bare pointer, which
    // holds because the destructor joins the thread before core_ is released.
    core_->thread = utils::named_thread("mirn-sim-audio", [c = core_.get()] { c->run(); });
  }
  ~SimInputStream() override {
    {
      std::lock_guard lock(core_->m);
      core_->stopping = true;
    }
    core_->cv.notify_all();
    // Waits for a callback in progress, so no data arrives once the stream is destroyed. The
    // stream must therefore not be destroyed from its own data callback, which runs on this very
    // thread.
    core_->thread.join();
  }
  PResult<void> play() override { return core_->set_playing(true, "play_stream"); }
  PResult<void> pause() override { return core_->set_playing(false, "pause_stream"); }

 private:
  std::shared_ptr<SimAudioHost::StreamCore> core_;
};

}  // namespace

// Everything here is guarded by the host's mutex_; the helpers expect the caller to hold it.
struct SimAudioHost::State {
  std::vector<SimInputDevice> inputs;
  std::vector<AudioDeviceInfo> outputs;
  std::optional<AudioDeviceId> default_input;
  std::optional<AudioDeviceId> default_output;
  std::map<AudioDeviceId, std::uint32_t> nominal_rates;
  std::map<AudioDeviceId, bool> muted;
  bool lists_processes = true;
  std::vector<SimPlayback> playbacks;
  // In building order, newest last. Weak, so that the host does not keep a stream alive after its
  // handle is dropped.
  std::vector<std::weak_ptr<StreamCore>> streams;
  std::map<AudioDeviceId, std::shared_ptr<Feed>> feeds;

  // Creates an inactive feed on first use. A stream built before any audio is fed thus already
  // holds the object that feed fills later.
  std::shared_ptr<Feed> feed_of(AudioDeviceId id) {
    auto& slot = feeds[id];
    if (!slot) slot = std::make_shared<Feed>();
    return slot;
  }
  // Raised when a device is added or unplugged, not when a default changes.
  std::uint64_t list_generation = 0;

  // Points into the vector, so the result is good only until the list changes.
  SimInputDevice* input(AudioDeviceId id) {
    auto it = std::find_if(inputs.begin(), inputs.end(), [&](auto& d) { return d.info.id == id; });
    return it == inputs.end() ? nullptr : &*it;
  }
  const AudioDeviceInfo* output(AudioDeviceId id) const {
    auto it = std::find_if(outputs.begin(), outputs.end(), [&](auto& d) { return d.id == id; });
    return it == outputs.end() ? nullptr : &*it;
  }
};

PResult<void> SimAudioHost::StreamCore::set_playing(bool on, const char* op) {
  // Logged before the gone check, so refused calls show up as well. Either failure leaves playing
  // as it was, and a gone device refuses pause as much as play.
  if (auto failure = host->record(op, device)) return std::unexpected(*failure);
  std::lock_guard lock(m);
  if (gone) return std::unexpected(PlatformError{std::string(AUDIO_DEVICE_GONE), "device is gone"});
  playing = on;
  cv.notify_all();
  return {};
}

SimAudioHost::SimAudioHost(Recorder& calls) : calls_(calls), state_(std::make_unique<State>()) {}

SimAudioHost::~SimAudioHost() = default;

std::optional<PlatformError> SimAudioHost::record(const std::string& op, std::optional<AudioDeviceId> dev) {
  // play on device 3 is logged as "audio.play" with detail "3"; without a device the detail is
  // empty.
  return calls_.record("audio." + op, dev ? std::to_string(*dev) : std::string());
}

void SimAudioHost::add_input(SimInputDevice device) {
  {
    std::lock_guard lock(mutex_);
    // Reads the id and rate before device is moved from.
    if (device.default_config) state_->nominal_rates[device.info.id] = device.default_config->sample_rate;
    state_->inputs.push_back(std::move(device));
    ++state_->list_generation;
  }
  // Watchers are told after mutex_ is released, so that one asking for the new list can take it.
  device_watchers_.notify();
}

void SimAudioHost::add_output(AudioDeviceInfo device) {
  {
    std::lock_guard lock(mutex_);
    state_->muted[device.id] = false;
    state_->outputs.push_back(std::move(device));
    ++state_->list_generation;
  }
  device_watchers_.notify();
}

void SimAudioHost::set_default_input(std::optional<AudioDeviceId> device) {
  {
    std::lock_guard lock(mutex_);
    // The id is not checked against the list; default_input answers not found when no such device
    // is there.
    state_->default_input = device;
  }
  device_watchers_.notify();
}

void SimAudioHost::set_default_output(std::optional<AudioDeviceId> device) {
  {
    std::lock_guard lock(mutex_);
    state_->default_output = device;
  }
  device_watchers_.notify();
}

void SimAudioHost::set_nominal_rate(AudioDeviceId device, std::uint32_t rate_hz) {
  std::lock_guard lock(mutex_);
  state_->nominal_rates[device] = rate_hz;
  // Keeps the default configuration in step with the nominal rate. The ranges stay as they are,
  // and watchers are not told.
  if (auto* d = state_->input(device); d && d->default_config) d->default_config->sample_rate = rate_hz;
}

void SimAudioHost::unplug(AudioDeviceId device) {
  // Strong references keep the affected streams' state alive while their error callbacks run
  // without mutex_.
  std::vector<std::shared_ptr<StreamCore>> cores;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(state_->inputs, [&](auto& d) { return d.info.id == device; });
    std::erase_if(state_->outputs, [&](auto& d) { return d.id == device; });
    if (state_->default_input == device) state_->default_input.reset();
    ++state_->list_generation;
    for (auto& weak : state_->streams) {
      if (auto core = weak.lock(); core && core->device == device) cores.push_back(core);
    }
  }
  for (auto& core : cores) {
    {
      std::lock_guard lock(core->m);
      // Set before the error callback, so a callback that tries to play again is already refused.
      // Blocks still queued are not delivered.
      core->gone = true;
      core->cv.notify_all();
    }
    // Runs on the thread that called unplug, not on the stream's own.
    core->error(StreamFault::DeviceGone);
  }
  device_watchers_.notify();
}

// Walks back from the latest build and skips streams that have ended. The controls built on this
// leave older streams of the same device alone.
std::shared_ptr<SimAudioHost::StreamCore> SimAudioHost::newest_stream(AudioDeviceId device) const {
  std::lock_guard lock(mutex_);
  for (auto it = state_->streams.rbegin(); it != state_->streams.rend(); ++it) {
    if (auto core = it->lock(); core && core->device == device) return core;
  }
  return nullptr;
}

void SimAudioHost::push_block(AudioDeviceId device, std::vector<std::byte> bytes) {
  auto core = newest_stream(device);
  if (!core) return;
  std::lock_guard lock(core->m);
  // The bytes are taken to be in the stream's own sample format. Blocks pushed while it is paused
  // or stalled wait in the queue.
  core->queue.push_back({std::move(bytes), 0});
  core->cv.notify_all();
}

void SimAudioHost::feed(AudioDeviceId device, std::vector<float> interleaved, std::uint32_t rate_hz,
                        std::uint16_t channels) {
  std::shared_ptr<Feed> feed;
  {
    std::lock_guard lock(mutex_);
    if (auto* d = state_->input(device)) {
      // A known input takes on the fed format as its default and only range, so a stream built
      // from them reads the audio without resampling. Streams that exist already keep their
      // configuration and resample.
      d->default_config = StreamConfig{std::nullopt, rate_hz, channels, SampleFormat::F32};
      d->ranges = std::vector<StreamConfigRange>{{std::nullopt, rate_hz, rate_hz, channels, SampleFormat::F32}};
      state_->nominal_rates[device] = rate_hz;
    }
    feed = state_->feed_of(device);
  }
  std::lock_guard lock(feed->m);
  feed->samples = std::move(interleaved);
  feed->rate = rate_hz;
  feed->channels = std::max<std::uint16_t>(channels, 1);
  // New audio replaces the old from its start, also for a stream already playing. The feed stays
  // active after the audio runs out, so silence follows.
  feed->position = 0;
  feed->active = true;
}

void SimAudioHost::push_hole(AudioDeviceId device, std::size_t sample_count) {
  auto core = newest_stream(device);
  // A zero count is dropped, since a block with no bytes and no hole would count as ordinary empty
  // data.
  if (!core || sample_count == 0) return;
  std::lock_guard lock(core->m);
  core->queue.push_back({{}, sample_count});
  core->cv.notify_all();
}

std::optional<std::chrono::steady_clock::time_point> SimAudioHost::fed_block_after(
    AudioDeviceId device, std::chrono::steady_clock::time_point since) {
  std::shared_ptr<Feed> feed;
  {
    std::lock_guard lock(mutex_);
    feed = state_->feed_of(device);
  }
  std::lock_guard lock(feed->m);
  // The times are appended in order under the feed's mutex, which the binary search relies on.
  // With blocks handed at 10, 20 and 30 ms, asking from 15 finds 20, and asking from 20 finds 20
  // too.
  auto at = std::lower_bound(feed->handed.begin(), feed->handed.end(), since);
  if (at == feed->handed.end()) return std::nullopt;
  return *at;
}

bool SimAudioHost::wait_delivered(AudioDeviceId device, std::chrono::milliseconds limit) {
  auto core = newest_stream(device);
  if (!core) return true;
  std::unique_lock lock(core->m);
  // A stream that is paused, stalled or gone ends the wait with true even if blocks remain,
  // because they would not move. False means that the limit passed first.
  return core->cv.wait_for(lock, limit,
                           [&] { return !core->can_deliver_locked() || (core->queue.empty() && !core->delivering); });
}

namespace {
// Sets one delivery switch of the stream and wakes its thread.
void set_switch(const std::shared_ptr<SimAudioHost::StreamCore>& core, bool SimAudioHost::StreamCore::*field, bool on) {
  if (!core) return;
  std::lock_guard lock(core->m);
  (*core).*field = on;
  core->cv.notify_all();
}
}  // namespace

void SimAudioHost::set_paced(AudioDeviceId device, bool paced) {
  set_switch(newest_stream(device), &StreamCore::paced, paced);
}

void SimAudioHost::stall(AudioDeviceId device, bool stalled) {
  set_switch(newest_stream(device), &StreamCore::stalled, stalled);
}

void SimAudioHost::raise_stream_error(AudioDeviceId device, StreamFault fault) {
  // Runs the callback on the calling thread and changes nothing in the stream, which goes on
  // delivering.
  if (auto core = newest_stream(device)) core->error(fault);
}

bool SimAudioHost::stream_playing(AudioDeviceId device) const {
  auto core = newest_stream(device);
  if (!core) return false;
  std::lock_guard lock(core->m);
  // What play or pause last set; stalling or unplugging does not change it.
  return core->playing;
}

std::size_t SimAudioHost::live_streams() const {
  std::lock_guard lock(mutex_);
  // Ended streams stay in the list until the next build removes them, so its size would count too
  // many.
  return std::count_if(state_->streams.begin(), state_->streams.end(), [](auto& w) { return !w.expired(); });
}

std::vector<SimPlayback> SimAudioHost::playbacks() const {
  std::lock_guard lock(mutex_);
  return state_->playbacks;
}

PResult<std::vector<AudioDeviceInfo>> SimAudioHost::input_devices() {
  std::lock_guard lock(mutex_);
  // The Recorder's mutex is taken inside mutex_ here and in the calls below; the Recorder never
  // calls back into the host, so the order cannot turn round.
  if (auto failure = record("input_devices", std::nullopt)) return std::unexpected(*failure);
  std::vector<AudioDeviceInfo> out;
  for (auto& d : state_->inputs) out.push_back(d.info);
  return out;
}

PResult<std::vector<AudioDeviceInfo>> SimAudioHost::output_devices() {
  std::lock_guard lock(mutex_);
  if (auto failure = record("output_devices", std::nullopt)) return std::unexpected(*failure);
  return state_->outputs;
}

PResult<AudioDeviceInfo> SimAudioHost::default_input() {
  std::lock_guard lock(mutex_);
  if (auto failure = record("default_input", std::nullopt)) return std::unexpected(*failure);
  if (!state_->default_input) return std::unexpected(not_found());
  // The stored id may name a device that was unplugged or never added.
  auto* d = state_->input(*state_->default_input);
  if (!d) return std::unexpected(not_found());
  return d->info;
}

PResult<AudioDeviceInfo> SimAudioHost::default_output() {
  std::lock_guard lock(mutex_);
  if (auto failure = record("default_output", std::nullopt)) return std::unexpected(*failure);
  if (!state_->default_output) return std::unexpected(not_found());
  auto* d = state_->output(*state_->default_output);
  if (!d) return std::unexpected(not_found());
  return *d;
}

// Logs the call but ignores a scripted failure. Inputs are searched first, so an id in both lists
// gets the input's answer, even when that is an unreadable name.
std::optional<std::string> SimAudioHost::device_name(AudioDeviceId device) {
  std::lock_guard lock(mutex_);
  (void)record("device_name", device);
  if (auto* d = state_->input(device)) {
    if (!d->name_readable) return std::nullopt;
    return d->info.name;
  }
  if (auto* d = state_->output(device)) return d->name;
  return std::nullopt;
}

std::optional<std::uint32_t> SimAudioHost::nominal_sample_rate(AudioDeviceId device) {
  std::lock_guard lock(mutex_);
  (void)record("nominal_sample_rate", device);
  auto* d = state_->input(device);
  // Only inputs report a rate; an output's id gets nothing.
  if (!d || !d->rate_readable) return std::nullopt;
  auto it = state_->nominal_rates.find(device);
  if (it == state_->nominal_rates.end()) return std::nullopt;
  return it->second;
}

PResult<StreamConfig> SimAudioHost::default_input_config(AudioDeviceId device) {
  std::lock_guard lock(mutex_);
  if (auto failure = record("default_input_config", device)) return std::unexpected(*failure);
  auto* d = state_->input(device);
  if (!d) return std::unexpected(not_found());
  // A known device with no readable configuration fails differently from an unknown one, so
  // callers can tell the two apart.
  if (!d->default_config) {
    return std::unexpected(PlatformError{std::string(AUDIO_BACKEND), "default config unreadable"});
  }
  return *d->default_config;
}

PResult<std::vector<StreamConfigRange>> SimAudioHost::input_config_ranges(AudioDeviceId device) {
  std::lock_guard lock(mutex_);
  if (auto failure = record("input_config_ranges", device)) return std::unexpected(*failure);
  auto* d = state_->input(device);
  if (!d) return std::unexpected(not_found());
  if (!d->ranges) return std::unexpected(PlatformError{std::string(AUDIO_BACKEND), "ranges unreadable"});
  return *d->ranges;
}

PResult<std::unique_ptr<InputStream>> SimAudioHost::build_input_stream(AudioDeviceId device, const StreamConfig& config,
                                                                       InputDataFn data, InputErrorFn error) {
  std::lock_guard lock(mutex_);
  if (auto failure = record("build_input_stream", device)) return std::unexpected(*failure);
  if (!state_->input(device)) return std::unexpected(not_found());
  auto core = std::make_shared<StreamCore>();
  core->host = this;
  core->feed = state_->feed_of(device);
  core->device = device;
  core->config = config;
  core->data = std::move(data);
  core->error = std::move(error);
  // Clears out ended streams here, so the list does not grow with every stream ever built.
  std::erase_if(state_->streams, [](auto& w) { return w.expired(); });
  state_->streams.push_back(core);
  // Comes last because constructing the handle starts the thread, which reads the fields set
  // above. The configuration is taken as given, without a check against the device's ranges.
  return std::make_unique<SimInputStream>(std::move(core));
}

PResult<void> SimAudioHost::play(std::optional<AudioDeviceId> output, PcmClip clip, float gain) {
  std::lock_guard lock(mutex_);
  if (auto failure = record("play", output)) return std::unexpected(*failure);
  // The log shows the output that was asked for, empty for the default, while the stored playback
  // names the device it resolved to.
  auto target = output ? output : state_->default_output;
  if (!target || !state_->output(*target)) return std::unexpected(not_found());
  state_->playbacks.push_back(
      {target, {clip.samples.begin(), clip.samples.end()}, clip.sample_rate, clip.channels, gain});
  return {};
}

PResult<bool> SimAudioHost::output_muted(AudioDeviceId output) {
  std::lock_guard lock(mutex_);
  if (auto failure = record("output_muted", output)) return std::unexpected(*failure);
  auto it = state_->muted.find(output);
  // Mute states outlive an unplugged device, so the output list is checked as well.
  if (it == state_->muted.end() || !state_->output(output)) return std::unexpected(not_found());
  return it->second;
}

PResult<void> SimAudioHost::set_output_muted(AudioDeviceId output, bool muted) {
  std::lock_guard lock(mutex_);
  if (auto failure = record("set_output_muted", output)) return std::unexpected(*failure);
  if (!state_->output(output)) return std::unexpected(not_found());
  state_->muted[output] = muted;
  return {};
}

void SimAudioHost::set_lists_audio_processes(bool supported) {
  std::lock_guard lock(mutex_);
  state_->lists_processes = supported;
}

bool SimAudioHost::lists_audio_processes() {
  std::lock_guard lock(mutex_);
  // The answer is a plain bool, so a scripted failure can only read as unsupported.
  if (record("lists_audio_processes", std::nullopt)) return false;
  return state_->lists_processes;
}

}  // namespace platform::sim

namespace platform::sim {

// Lets a caller notice a changed list by comparing two numbers. Unlike the device queries, it is
// not logged.
std::uint64_t SimAudioHost::device_list_generation() {
  std::lock_guard lock(mutex_);
  return state_->list_generation;
}

std::optional<Subscription> SimAudioHost::watch_devices(std::function<void()> changed) {
  return device_watchers_.add(std::move(changed));
}

}  // namespace platform::sim
