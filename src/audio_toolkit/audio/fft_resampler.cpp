#include "audio_toolkit/audio/fft_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "audio_toolkit/audio/real_fft.hpp"

namespace audio_toolkit::audio {

namespace {

// Pass band edge as a share of the lower Nyquist frequency; the Blackman window's
// transition (about 6 / block_in of the input rate) must end below that Nyquist.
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

// The block's spectrum times the filter's, bins [0, bins).
[[gnu::always_inline]] inline void multiply_bins(const float* __restrict in_re, const float* __restrict in_im,
                                                 const float* __restrict h_re, const float* __restrict h_im,
                                                 float* __restrict out_re, float* __restrict out_im, std::size_t bins) {
  for (std::size_t k = 0; k < bins; ++k) {
    out_re[k] = in_re[k] * h_re[k] - in_im[k] * h_im[k];
    out_im[k] = in_re[k] * h_im[k] + in_im[k] * h_re[k];
  }
}

// The block's first half plus the last block's overlap goes out; its second half waits as
// the next overlap.
[[gnu::always_inline]] inline void overlap_add(const float* __restrict time_out, float* __restrict overlap,
                                               float* __restrict dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = time_out[i] + overlap[i];
    overlap[i] = time_out[n + i];
  }
}

// The same 8-wide where the CPU has AVX2 (no FMA, so both give the same values).
[[gnu::target("avx2")]] void multiply_bins_avx2(const float* in_re, const float* in_im, const float* h_re,
                                                const float* h_im, float* out_re, float* out_im, std::size_t bins) {
  multiply_bins(in_re, in_im, h_re, h_im, out_re, out_im, bins);
}
[[gnu::target("avx2")]] void overlap_add_avx2(const float* time_out, float* overlap, float* dst, std::size_t n) {
  overlap_add(time_out, overlap, dst, n);
}

}  // namespace

struct FftResampler::Plans {
  RealFft forward;
  RealFft inverse;
  std::vector<float> in_re, in_im;    // block_in + 1 bins
  std::vector<float> out_re, out_im;  // block_out + 1 bins; those above the filter's stay zero
};

FftResampler::FftResampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t chunk_in)
    : chunk_in_(std::max<std::size_t>(chunk_in, 1)) {
  const std::uint64_t g = std::gcd<std::uint64_t>(in_hz, out_hz);
  const std::uint64_t unit_in = in_hz / g;
  const std::uint64_t unit_out = out_hz / g;
  const std::uint64_t multiple = (chunk_in_ + unit_in - 1) / unit_in;
  block_in_ = multiple * unit_in;
  block_out_ = multiple * unit_out;

  plans_ = std::make_unique<Plans>(Plans{RealFft(2 * block_in_), RealFft(2 * block_out_),
                                         std::vector<float>(block_in_ + 1), std::vector<float>(block_in_ + 1),
                                         std::vector<float>(block_out_ + 1), std::vector<float>(block_out_ + 1)});

  const double cutoff_hz = CUTOFF_SHARE * std::min(in_hz, out_hz) / 2.0;
  std::vector<double> taps = design_filter(block_in_, cutoff_hz / in_hz);
  std::vector<float> padded(2 * block_in_, 0.0f);
  // The inverse transform is unnormalised; the forward length's 1/N goes into the filter.
  const double scale = 1.0 / static_cast<double>(2 * block_in_);
  for (std::size_t n = 0; n < block_in_; ++n) padded[n] = static_cast<float>(taps[n] * scale);
  filter_re_.resize(block_in_ + 1);
  filter_im_.resize(block_in_ + 1);
  plans_->forward.forward(padded.data(), filter_re_.data(), filter_im_.data());
  const std::size_t bins = std::min(block_in_, block_out_) + 1;
  filter_re_.resize(bins);
  filter_im_.resize(bins);

  pending_.assign(block_in_ + chunk_in_, 0.0f);
  overlap_.assign(block_out_, 0.0f);
  output_.assign(((block_in_ - 1 + chunk_in_) / block_in_) * block_out_, 0.0f);
  time_out_.assign(2 * block_out_, 0.0f);
}

FftResampler::~FftResampler() = default;
FftResampler::FftResampler(FftResampler&&) noexcept = default;
FftResampler& FftResampler::operator=(FftResampler&&) noexcept = default;

void FftResampler::run_block(const float* block) {
  // The block is the first half of the transform's input; the rest is zeros.
  const std::size_t bins = filter_re_.size();
  Plans& p = *plans_;
  p.forward.forward(block, block_in_, p.in_re.data(), p.in_im.data(), bins);
  const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    multiply_bins_avx2(p.in_re.data(), p.in_im.data(), filter_re_.data(), filter_im_.data(), p.out_re.data(),
                       p.out_im.data(), bins);
  } else {
    multiply_bins(p.in_re.data(), p.in_im.data(), filter_re_.data(), filter_im_.data(), p.out_re.data(),
                  p.out_im.data(), bins);
  }
  p.inverse.inverse(p.out_re.data(), p.out_im.data(), time_out_.data());

  float* dst = output_.data() + output_len_;
  if (wide) {
    overlap_add_avx2(time_out_.data(), overlap_.data(), dst, block_out_);
  } else {
    overlap_add(time_out_.data(), overlap_.data(), dst, block_out_);
  }
  output_len_ += block_out_;
}

std::span<const float> FftResampler::process(std::span<const float> input) {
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
    std::memmove(pending_.data(), pending_.data() + consumed,
                 (pending_len_ - consumed) * sizeof(float));
    pending_len_ -= consumed;
  }
  return {output_.data(), output_len_};
}

void FftResampler::reset() {
  pending_len_ = 0;
  std::fill(overlap_.begin(), overlap_.end(), 0.0f);
}

}  // namespace audio_toolkit::audio
