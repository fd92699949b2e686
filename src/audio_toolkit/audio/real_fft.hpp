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
    std::size_t twiddles;  // offset of this stage's twiddles in tw_re_ / tw_im_
    std::size_t roots;     // offset of an odd radix's roots in roots_
  };
  // Runs the complex transform of half_ points held split in (re, im) of work_[0]; returns
  // the buffer pair index that holds the result.
  template <bool Inverse>
  std::size_t run_complex();

  std::size_t half_;
  std::vector<Stage> stages_;
  std::vector<float> tw_re_;  // per stage, w^(p·k) laid out by k, then p; forward sign
  std::vector<float> tw_im_;
  std::vector<float> roots_;  // per odd radix r > 3: cos and sin of 2πj/r for j < r
  std::vector<float> split_;  // (re, im) of e^(−iπk/half) for k ≤ half/2
  std::vector<float> work_[2][2];  // two (re, im) buffers of half_ floats
  std::vector<float> scratch_;     // sums and differences of a wide odd radix
};

}  // namespace audio_toolkit::audio
