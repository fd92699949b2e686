/*
 * Builds the functions an input stream calls with its data and faults. The sample format picks a
 * typed data function once, when it is made, so each block goes straight to the matching
 * conversion. A block is mixed down to mono directly in the ring's reserved slots and then
 * committed, and frames that find no slot add to the shared drop count. The pause flags are
 * checked both before and after that work, so the block during which a pause is acknowledged is
 * still delivered in full or counted.
 */
#include "audio_toolkit/audio/input_callback.hpp"

#include <algorithm>

namespace audio_toolkit::audio {

namespace {

template <typename T>
float mix_frame(const InputCallbackState& state, const T* frame) {
  if (state.channels == 1) return sample_to_f32(frame[0]);
  if (state.use_channel) return sample_to_f32(frame[state.channel_index]);
  // Negative zero is the sum's true neutral start: starting from +0.0f would turn a frame of
  // negative zeros positive and differ from the stereo loop.
  float sum = -0.0f;
  for (unsigned c = 0; c < state.channels; ++c) sum += sample_to_f32(frame[c]);
  return sum / static_cast<float>(state.channels);
}

// Advances the caller's `frame` past what it read, so a second call carries on where the first run
// ended.
template <typename T>
void fill_run(const InputCallbackState& state, const T*& frame, std::span<float> run) {
  const T* in = frame;
  const std::size_t n = run.size();
  // Mono and the plain stereo mix get loops of their own, free of per-frame branches, so
  // that they vectorise; they give the same values as the general mix.
  if (state.channels == 1) {
    for (std::size_t i = 0; i < n; ++i) run[i] = sample_to_f32(in[i]);
  } else if (state.channels == 2 && !state.use_channel) {
    for (std::size_t i = 0; i < n; ++i) run[i] = (sample_to_f32(in[2 * i]) + sample_to_f32(in[2 * i + 1])) / 2.0f;
  } else {
    for (std::size_t i = 0; i < n; ++i) run[i] = mix_frame(state, in + i * state.channels);
  }
  frame += n * state.channels;
}

}  // namespace

template <typename T>
void write_input_block(InputCallbackState& state, const T* samples, std::size_t sample_count) {
  auto& transport = *state.transport;
  // Once the pause is acknowledged, blocks are discarded without counting as dropped; clearing
  // either flag lets them through again.
  if (transport.pause_requested.load() && transport.paused.load()) return;
  // Integer division ignores trailing samples that do not make up a whole frame.
  std::size_t frames = sample_count / state.channels;
  // A hole the server handed back carries no samples: all of it is lost audio.
  std::size_t n = samples == nullptr ? 0 : std::min(state.producer.free_slots(), frames);
  if (n > 0) {
    RingRuns runs = state.producer.reserve(n);
    const T* frame = samples;
    fill_run(state, frame, runs.first);
    fill_run(state, frame, runs.second);
    state.producer.commit(n);
  }
  // The start of the block is kept and its end is lost: 480 frames with 300 free slots write 300
  // and count 180.
  if (frames > n) transport.dropped.fetch_add(frames - n);
  // Only after this block's samples and drop count are published: the worker that sees
  // `paused` also sees them.
  if (transport.pause_requested.load()) transport.paused.store(true);
}

// The header only declares the template, so the types other files may use are instantiated here.
template void write_input_block(InputCallbackState&, const std::int8_t*, std::size_t);
template void write_input_block(InputCallbackState&, const std::int16_t*, std::size_t);
template void write_input_block(InputCallbackState&, const std::int32_t*, std::size_t);
template void write_input_block(InputCallbackState&, const std::uint8_t*, std::size_t);
template void write_input_block(InputCallbackState&, const float*, std::size_t);

namespace {

template <typename T>
platform::InputDataFn data_fn_for(InputCallbackState state) {
  // Copies of the returned function share this one state, and with it a single ring producer.
  auto shared = std::make_shared<InputCallbackState>(std::move(state));
  return [shared](const void* samples, std::size_t count) {
    write_input_block(*shared, static_cast<const T*>(samples), count);
  };
}

}  // namespace

std::optional<platform::InputDataFn> make_input_data_fn(platform::SampleFormat format,
                                                        InputCallbackState state) {
  using platform::SampleFormat;
  // write_input_block divides by the channel count, so zero becomes one; this must precede the
  // index check, which relies on the corrected count.
  state.channels = std::max(state.channels, 1u);
  // A channel the stream lacks falls back to the average: index 2 on a stereo stream mixes
  // channels 0 and 1.
  if (state.use_channel && state.channel_index >= state.channels) state.use_channel = false;
  switch (format) {
    case SampleFormat::I8: return data_fn_for<std::int8_t>(std::move(state));
    case SampleFormat::I16: return data_fn_for<std::int16_t>(std::move(state));
    case SampleFormat::I32: return data_fn_for<std::int32_t>(std::move(state));
    case SampleFormat::U8: return data_fn_for<std::uint8_t>(std::move(state));
    case SampleFormat::F32: return data_fn_for<float>(std::move(state));
    default: return std::nullopt;
  }
}

platform::InputErrorFn make_input_error_fn(std::shared_ptr<std::atomic<bool>> stream_failed) {
  // The kind of fault is ignored, and the flag is only ever set here, so clearing it is left to
  // its other holders.
  return [flag = std::move(stream_failed)](platform::StreamFault) { flag->store(true); };
}

}  // namespace audio_toolkit::audio
