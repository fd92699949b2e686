/*
 * Resamples by fast convolution on kissfft. The constructor takes the design from
 * `design_resampler` and transforms its taps once. `process` then gathers input into blocks, and
 * `run_block` filters each in the frequency domain and overlap-adds it into a running sum that
 * persists between calls. `reset` must come between unrelated signals, because pending input and
 * that sum carry over.
 */
#include "kiss_reference_resampler.hpp"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio_toolkit/audio/fft_resampler.hpp"

namespace audio_test {

namespace {

// Views interleaved floats as kissfft's complex bins. A real transform of length n has n / 2 + 1
// bins, so the vector needs n + 2 floats.
kiss_fft_cpx* bins(std::vector<float>& v) { return reinterpret_cast<kiss_fft_cpx*>(v.data()); }

}  // namespace

KissReferenceResampler::KissReferenceResampler(std::uint32_t in_hz, std::uint32_t out_hz,
                                               std::size_t chunk_in)
    : chunk_in_(std::max<std::size_t>(chunk_in, 1)) {
  const auto design = audio_toolkit::audio::design_resampler(in_hz, out_hz, chunk_in_);
  block_in_ = design.block_in;
  block_out_ = design.block_out;
  shift_ = design.shift;
  const std::size_t n_in = design.transform_in;
  const std::size_t n_out = design.transform_out;

  // With null memory arguments kissfft allocates each plan itself, so this object owns both and
  // the destructor frees them. That is why the class cannot be copied.
  forward_ = kiss_fftr_alloc(static_cast<int>(n_in), 0, nullptr, nullptr);
  inverse_ = kiss_fftr_alloc(static_cast<int>(n_out), 1, nullptr, nullptr);
  spec_in_.resize(n_in + 2);
  spec_out_.resize(n_out + 2);

  std::vector<float> padded(n_in, 0.0f);
  // Neither kissfft direction normalises. A constant 1 over `n_in` points gives a bin of `n_in`,
  // which the inverse returns as `n_in`, so the factor 1 / `n_in` restores 1 whatever the output
  // length.
  const double scale = 1.0 / static_cast<double>(n_in);
  for (std::size_t n = 0; n < design.taps.size(); ++n) padded[n] = static_cast<float>(design.taps[n] * scale);
  std::vector<float> spectrum(n_in + 2);
  kiss_fftr(static_cast<kiss_fftr_cfg>(forward_), padded.data(), bins(spectrum));
  // Only bins that both transforms have are kept, which cuts off frequencies the lower rate cannot
  // hold.
  const std::size_t kept = std::min(n_in, n_out) / 2 + 1;
  filter_re_.resize(kept);
  filter_im_.resize(kept);
  for (std::size_t k = 0; k < kept; ++k) {
    filter_re_[k] = spectrum[2 * k];
    filter_im_[k] = spectrum[2 * k + 1];
  }

  // At most `block_in_` - 1 samples wait between calls and each call adds `chunk_in_`, so this
  // never overflows. The same bound sizes `output_`: with blocks of 1026 and chunks of 1024, 2049
  // / 1026 allows one block per call.
  pending_.assign(block_in_ + chunk_in_, 0.0f);
  sum_.assign(shift_ + n_out, 0.0f);
  output_.assign(((block_in_ - 1 + chunk_in_) / block_in_) * block_out_, 0.0f);
  time_in_.assign(n_in, 0.0f);
  time_out_.assign(n_out, 0.0f);
}

KissReferenceResampler::~KissReferenceResampler() {
  std::free(forward_);
  std::free(inverse_);
}

void KissReferenceResampler::run_block(const float* block) {
  std::copy_n(block, block_in_, time_in_.begin());
  std::fill(time_in_.begin() + static_cast<std::ptrdiff_t>(block_in_), time_in_.end(), 0.0f);
  kiss_fftr(static_cast<kiss_fftr_cfg>(forward_), time_in_.data(), bins(spec_in_));

  const std::size_t kept = filter_re_.size();
  for (std::size_t k = 0; k < kept; ++k) {
    float re = spec_in_[2 * k], im = spec_in_[2 * k + 1];
    spec_out_[2 * k] = re * filter_re_[k] - im * filter_im_[k];
    spec_out_[2 * k + 1] = re * filter_im_[k] + im * filter_re_[k];
  }
  // When the output transform is longer, the bins above the input's range must be silent.
  std::fill(spec_out_.begin() + static_cast<std::ptrdiff_t>(2 * kept), spec_out_.end(), 0.0f);
  kiss_fftri(static_cast<kiss_fftr_cfg>(inverse_), bins(spec_out_), time_out_.data());

  // A running sum from this block's first output on: add the block where its filter puts
  // it, hand out one block's worth and move the rest down.
  for (std::size_t i = 0; i < time_out_.size(); ++i) sum_[shift_ + i] += time_out_[i];
  // The first `block_out_` sums are handed out before the rest moves down, so the next block adds
  // at its own offset, `block_out_` samples later.
  std::copy_n(sum_.begin(), block_out_, output_.begin() + static_cast<std::ptrdiff_t>(output_len_));
  std::copy(sum_.begin() + static_cast<std::ptrdiff_t>(block_out_), sum_.end(), sum_.begin());
  std::fill(sum_.end() - static_cast<std::ptrdiff_t>(block_out_), sum_.end(), 0.0f);
  output_len_ += block_out_;
}

// Each call advances by exactly `chunk_in_` samples: shorter input is filled with zeros, longer
// input is cut off. The result may be empty, as when a first chunk of 1024 does not fill a block
// of 1026. The span points into `output_` and holds only until the next call.
std::span<const float> KissReferenceResampler::process(std::span<const float> input) {
  const std::size_t n = std::min(input.size(), chunk_in_);
  float* tail = pending_.data() + pending_len_;
  std::copy_n(input.begin(), n, tail);
  std::fill(tail + n, tail + chunk_in_, 0.0f);
  pending_len_ += chunk_in_;

  output_len_ = 0;
  std::size_t consumed = 0;
  while (pending_len_ - consumed >= block_in_) {
    run_block(pending_.data() + consumed);
    consumed += block_in_;
  }
  if (consumed > 0) {
    // The leftover can overlap its destination, which `memmove` allows and `memcpy` does not.
    std::memmove(pending_.data(), pending_.data() + consumed, (pending_len_ - consumed) * sizeof(float));
    pending_len_ -= consumed;
  }
  return {output_.data(), output_len_};
}

// Old samples in `pending_` may stay, since a length of zero means they are overwritten before
// use; the filter and plans are kept.
void KissReferenceResampler::reset() {
  pending_len_ = 0;
  std::fill(sum_.begin(), sum_.end(), 0.0f);
}

}  // namespace audio_test
