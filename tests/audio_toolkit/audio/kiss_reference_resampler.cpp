#include "kiss_reference_resampler.hpp"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <numeric>

namespace audio_test {

namespace {

constexpr double CUTOFF_SHARE = 0.95;

std::vector<double> design_filter(std::size_t block_in, double cutoff_cycles) {
  std::vector<double> taps(block_in);
  const double centre = static_cast<double>(block_in) / 2.0;
  const double width = static_cast<double>(block_in);
  for (std::size_t n = 0; n < block_in; ++n) {
    double x = static_cast<double>(n) - centre;
    double arg = 2.0 * cutoff_cycles * x;
    double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    double phase = 2.0 * std::numbers::pi * static_cast<double>(n) / width;
    double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
    taps[n] = 2.0 * cutoff_cycles * sinc * window;
  }
  double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
  for (double& t : taps) t /= sum;
  return taps;
}

kiss_fft_cpx* bins(std::vector<float>& v) { return reinterpret_cast<kiss_fft_cpx*>(v.data()); }

}  // namespace

KissReferenceResampler::KissReferenceResampler(std::uint32_t in_hz, std::uint32_t out_hz,
                                               std::size_t chunk_in)
    : chunk_in_(std::max<std::size_t>(chunk_in, 1)) {
  const std::uint64_t g = std::gcd<std::uint64_t>(in_hz, out_hz);
  const std::uint64_t unit_in = in_hz / g;
  const std::uint64_t unit_out = out_hz / g;
  const std::uint64_t multiple = (chunk_in_ + unit_in - 1) / unit_in;
  block_in_ = multiple * unit_in;
  block_out_ = multiple * unit_out;

  forward_ = kiss_fftr_alloc(static_cast<int>(2 * block_in_), 0, nullptr, nullptr);
  inverse_ = kiss_fftr_alloc(static_cast<int>(2 * block_out_), 1, nullptr, nullptr);
  spec_in_.resize(2 * (block_in_ + 1));
  spec_out_.resize(2 * (block_out_ + 1));

  const double cutoff_hz = CUTOFF_SHARE * std::min(in_hz, out_hz) / 2.0;
  std::vector<double> taps = design_filter(block_in_, cutoff_hz / in_hz);
  std::vector<float> padded(2 * block_in_, 0.0f);
  const double scale = 1.0 / static_cast<double>(2 * block_in_);
  for (std::size_t n = 0; n < block_in_; ++n) padded[n] = static_cast<float>(taps[n] * scale);
  std::vector<float> spectrum(2 * (block_in_ + 1));
  kiss_fftr(static_cast<kiss_fftr_cfg>(forward_), padded.data(), bins(spectrum));
  const std::size_t kept = std::min(block_in_, block_out_) + 1;
  filter_re_.resize(kept);
  filter_im_.resize(kept);
  for (std::size_t k = 0; k < kept; ++k) {
    filter_re_[k] = spectrum[2 * k];
    filter_im_[k] = spectrum[2 * k + 1];
  }

  pending_.assign(block_in_ + chunk_in_, 0.0f);
  overlap_.assign(block_out_, 0.0f);
  output_.assign(((block_in_ - 1 + chunk_in_) / block_in_) * block_out_, 0.0f);
  time_in_.assign(2 * block_in_, 0.0f);
  time_out_.assign(2 * block_out_, 0.0f);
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
  std::fill(spec_out_.begin() + static_cast<std::ptrdiff_t>(2 * kept), spec_out_.end(), 0.0f);
  kiss_fftri(static_cast<kiss_fftr_cfg>(inverse_), bins(spec_out_), time_out_.data());

  float* dst = output_.data() + output_len_;
  for (std::size_t i = 0; i < block_out_; ++i) {
    dst[i] = time_out_[i] + overlap_[i];
    overlap_[i] = time_out_[block_out_ + i];
  }
  output_len_ += block_out_;
}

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
    std::memmove(pending_.data(), pending_.data() + consumed, (pending_len_ - consumed) * sizeof(float));
    pending_len_ -= consumed;
  }
  return {output_.data(), output_len_};
}

void KissReferenceResampler::reset() {
  pending_len_ = 0;
  std::fill(overlap_.begin(), overlap_.end(), 0.0f);
}

}  // namespace audio_test
