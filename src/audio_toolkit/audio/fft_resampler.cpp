#include "audio_toolkit/audio/fft_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "audio_toolkit/audio/real_fft.hpp"

namespace audio_toolkit::audio {

namespace {

// The low-pass filter is a Kaiser-windowed sinc whose stop band begins at the lower
// Nyquist frequency, so nothing folds back above this attenuation. A transform shorter than
// two blocks leaves room for a shorter filter; it is taken only while the filter still
// passes at least this share of the band.
constexpr double STOP_DB = 100.0;
constexpr double MIN_PASS_SHARE = 0.9;

double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 100 && term > sum * 1e-17; ++k) {
    term *= q / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

// A Kaiser window of L taps at STOP_DB has a transition band of KAISER_SPREAD · rate / (L − 1) Hz.
constexpr double KAISER_SPREAD = (STOP_DB - 7.95) / 14.36;

double transition_hz(double rate, std::size_t taps) {
  return KAISER_SPREAD * rate / static_cast<double>(std::max<std::size_t>(taps, 2) - 1);
}

std::vector<double> kaiser_lowpass(std::size_t taps, double cutoff_cycles) {
  const double beta = 0.1102 * (STOP_DB - 8.7);
  const double centre = static_cast<double>(taps - 1) / 2.0;
  std::vector<double> out(taps);
  for (std::size_t n = 0; n < taps; ++n) {
    const double x = static_cast<double>(n) - centre;
    const double arg = 2.0 * cutoff_cycles * x;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    const double r = centre > 0.0 ? x / centre : 0.0;
    const double window = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(beta);
    out[n] = 2.0 * cutoff_cycles * sinc * window;
  }
  const double sum = std::accumulate(out.begin(), out.end(), 0.0);
  for (double& t : out) t /= sum;
  return out;
}

// Rough work of a real transform of n points: each pass touches the n/2 complex points at a
// cost that grows with its radix (powers of two run as radix-4 and radix-8 passes, the
// cheapest per factor; a radix of 19 costs about 13 factors of two).
double transform_cost(std::size_t n) {
  std::size_t m = n / 2;
  double per_point = 0.0;
  for (std::size_t p = 2; m > 1; ++p) {
    while (m % p == 0) {
      m /= p;
      per_point += p == 2 ? 1.0 : p == 3 ? 2.0 : p == 5 ? 3.3 : p == 7 ? 4.5 : 0.7 * static_cast<double>(p);
    }
  }
  return static_cast<double>(n / 2) * per_point;
}

}  // namespace

ResamplerDesign design_resampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t chunk_in) {
  ResamplerDesign d;
  const std::uint64_t g = std::gcd<std::uint64_t>(in_hz, out_hz);
  const std::uint64_t unit_in = in_hz / g;
  const std::uint64_t unit_out = out_hz / g;
  const std::uint64_t multiple = (std::max<std::size_t>(chunk_in, 1) + unit_in - 1) / unit_in;
  d.block_in = multiple * unit_in;
  d.block_out = multiple * unit_out;

  // The filter is symmetric about half a block in, so it starts a whole number of output
  // samples in (a multiple of unit_in input samples) and is as long as that leaves. Two
  // blocks' transform holds the longest one; a shorter transform is taken where it costs
  // less and its filter still passes the band.
  const double rate = in_hz;
  const double nyquist = std::min(in_hz, out_hz) / 2.0;
  const std::size_t longest = d.block_in + 1;
  const double narrowest = (1.0 - MIN_PASS_SHARE) * nyquist;
  const auto shortest = static_cast<std::size_t>(std::ceil(KAISER_SPREAD * rate / narrowest)) + 1;
  std::uint64_t best_k = 2 * multiple;
  std::uint64_t best_j = 0;
  double best_cost = transform_cost(2 * d.block_in) + transform_cost(2 * d.block_out);
  for (std::uint64_t k = 2 * multiple; k-- > multiple;) {
    const std::uint64_t n_in = k * unit_in;
    const std::uint64_t n_out = k * unit_out;
    if (n_in % 2 != 0 || n_out % 2 != 0) continue;
    const std::uint64_t room = n_in - d.block_in + 1;
    const std::uint64_t j = (longest - room + 2 * unit_in - 1) / (2 * unit_in);
    if (2 * j * unit_in >= longest || longest - 2 * j * unit_in < shortest) continue;
    const double cost = transform_cost(n_in) + transform_cost(n_out);
    if (cost < best_cost) {
      best_cost = cost;
      best_k = k;
      best_j = j;
    }
  }
  d.transform_in = best_k * unit_in;
  d.transform_out = best_k * unit_out;
  d.shift = best_j * unit_out;
  const std::size_t taps = longest - 2 * best_j * unit_in;
  const double cutoff_hz = std::max(nyquist - transition_hz(rate, taps) / 2.0, nyquist / 2.0);
  d.taps = kaiser_lowpass(taps, cutoff_hz / rate);
  return d;
}

namespace {

// The block's spectrum times the filter's, bins [0, bins).
[[gnu::always_inline]] inline void multiply_bins(const float* __restrict in_re, const float* __restrict in_im,
                                                 const float* __restrict h_re, const float* __restrict h_im,
                                                 float* __restrict out_re, float* __restrict out_im, std::size_t bins) {
  for (std::size_t k = 0; k < bins; ++k) {
    out_re[k] = in_re[k] * h_re[k] - in_im[k] * h_im[k];
    out_im[k] = in_re[k] * h_im[k] + in_im[k] * h_re[k];
  }
}

// Adds two runs: the tails of earlier blocks and this block's start.
[[gnu::always_inline]] inline void add(const float* __restrict a, const float* __restrict b, float* __restrict dst,
                                       std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = a[i] + b[i];
}

// The same 8-wide where the CPU has AVX2 (no FMA, so both give the same values).
[[gnu::target("avx2")]] void multiply_bins_avx2(const float* in_re, const float* in_im, const float* h_re,
                                                const float* h_im, float* out_re, float* out_im, std::size_t bins) {
  multiply_bins(in_re, in_im, h_re, h_im, out_re, out_im, bins);
}
[[gnu::target("avx2")]] void add_avx2(const float* a, const float* b, float* dst, std::size_t n) {
  add(a, b, dst, n);
}

}  // namespace

struct FftResampler::Plans {
  RealFft forward;
  RealFft inverse;
  std::vector<float> in_re, in_im;    // transform_in / 2 + 1 bins
  std::vector<float> out_re, out_im;  // transform_out / 2 + 1 bins; those above the filter's stay zero
};

FftResampler::FftResampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t chunk_in)
    : chunk_in_(std::max<std::size_t>(chunk_in, 1)) {
  ResamplerDesign d = design_resampler(in_hz, out_hz, chunk_in_);
  block_in_ = d.block_in;
  block_out_ = d.block_out;
  shift_ = d.shift;
  plans_ = std::make_unique<Plans>(
      Plans{RealFft(d.transform_in), RealFft(d.transform_out), std::vector<float>(d.transform_in / 2 + 1),
            std::vector<float>(d.transform_in / 2 + 1), std::vector<float>(d.transform_out / 2 + 1),
            std::vector<float>(d.transform_out / 2 + 1)});

  std::vector<float> padded(d.transform_in, 0.0f);
  // The inverse transform is unnormalised; the forward length's 1/N goes into the filter.
  const double scale = 1.0 / static_cast<double>(d.transform_in);
  for (std::size_t n = 0; n < d.taps.size(); ++n) padded[n] = static_cast<float>(d.taps[n] * scale);
  filter_re_.resize(d.transform_in / 2 + 1);
  filter_im_.resize(d.transform_in / 2 + 1);
  plans_->forward.forward(padded.data(), filter_re_.data(), filter_im_.data());
  const std::size_t bins = std::min(d.transform_in, d.transform_out) / 2 + 1;
  filter_re_.resize(bins);
  filter_im_.resize(bins);

  pending_.assign(PENDING_CHUNKS * chunk_in_ + block_in_, 0.0f);
  carry_.assign(shift_ + d.transform_out - block_out_, 0.0f);
  output_.assign(((block_in_ - 1 + chunk_in_) / block_in_) * block_out_, 0.0f);
  time_out_.assign(d.transform_out, 0.0f);
}

FftResampler::~FftResampler() = default;
FftResampler::FftResampler(FftResampler&&) noexcept = default;
FftResampler& FftResampler::operator=(FftResampler&&) noexcept = default;

void FftResampler::run_block(const float* block) {
  // The block starts the transform's input; the rest is zeros.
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

  // The filtered block lands `shift_` samples in; what reaches past this block's output
  // waits in `carry_` for the next one, which starts no later than the carry ends.
  const float* t = time_out_.data();
  float* carry = carry_.data();
  const std::size_t carried = carry_.size();
  float* dst = output_.data() + output_len_;
  std::copy_n(carry, shift_, dst);
  if (wide) {
    add_avx2(carry + shift_, t, dst + shift_, carried - shift_);
  } else {
    add(carry + shift_, t, dst + shift_, carried - shift_);
  }
  std::copy_n(t + carried - shift_, block_out_ - carried, dst + carried);
  std::copy_n(t + block_out_ - shift_, carried, carry);
  output_len_ += block_out_;
}

std::span<const float> FftResampler::process(std::span<const float> input) {
  const std::size_t n = std::min(input.size(), chunk_in_);
  // Blocks are read where they lie; what is left is moved down only when the next chunk
  // would not fit behind it, once every few chunks.
  if (pending_start_ + pending_len_ + chunk_in_ > pending_.size()) {
    std::memmove(pending_.data(), pending_.data() + pending_start_, pending_len_ * sizeof(float));
    pending_start_ = 0;
  }
  float* tail = pending_.data() + pending_start_ + pending_len_;
  std::copy_n(input.begin(), n, tail);
  std::fill(tail + n, tail + chunk_in_, 0.0f);
  pending_len_ += chunk_in_;

  output_len_ = 0;
  while (pending_len_ >= block_in_) {
    run_block(pending_.data() + pending_start_);
    pending_start_ += block_in_;
    pending_len_ -= block_in_;
  }
  if (pending_len_ == 0) pending_start_ = 0;
  return {output_.data(), output_len_};
}

void FftResampler::reset() {
  pending_start_ = 0;
  pending_len_ = 0;
  std::fill(carry_.begin(), carry_.end(), 0.0f);
}

}  // namespace audio_toolkit::audio
