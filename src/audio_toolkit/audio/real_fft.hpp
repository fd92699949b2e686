#pragma once
// A planned real FFT for the lengths the capture path uses, whatever their factors
// (2052 = 2²·3³·19, 2646, 684, 960, 2048 …). Twiddles and scratch are made once at
// construction; a transform never allocates, so it can run on the capture worker for
// every block.
#include <cstddef>
#include <vector>

namespace audio_toolkit::audio {

class RealFft {
 public:
  // n: an even length ≥ 2.
  explicit RealFft(std::size_t n);

  std::size_t size() const { return 2 * half_; }

  // n real samples in, n/2 + 1 bins out as interleaved (re, im) pairs; unnormalised.
  void forward(const float* samples, float* bins);
  // n/2 + 1 interleaved bins in, n real samples out; unnormalised, so a forward then an
  // inverse transform gives n times the input. The imaginary parts of the first and the
  // last bin are taken as zero, as they are for any real signal.
  void inverse(const float* bins, float* samples);

 private:
  struct Stage {
    std::size_t radix;
    std::size_t span;      // length of the sub-transforms this stage splits
    std::size_t twiddles;  // offset of this stage's twiddles in twiddles_
  };
  template <bool Inverse>
  float* run_complex(float* data);
  template <bool Inverse>
  void run_stage(const Stage& stage, std::size_t stride, const float* x, float* y);

  std::size_t half_;                 // the complex transform's length
  std::vector<Stage> stages_;
  std::vector<float> twiddles_;      // per stage, (re, im) of w^(p·k), forward direction
  std::vector<float> roots_;         // per odd radix r: cos, sin of 2πj/r for j < r
  std::vector<std::size_t> root_at_; // offset of each stage's roots in roots_
  std::vector<float> split_;         // (re, im) of e^(−iπk/half) for k ≤ half/2
  std::vector<float> work_a_;        // 2·half floats each
  std::vector<float> work_b_;
  std::vector<float> sums_;          // generic butterfly scratch, 2·radix floats
};

}  // namespace audio_toolkit::audio
