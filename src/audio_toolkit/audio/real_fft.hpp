#pragma once
// A planned real FFT for the lengths the capture path uses, whatever their factors
// (1536 = 2⁹·3, 1764 = 2²·3²·7², 512, 640, 2048, and 2052 = 2²·3³·19 or 2646 where a
// resampler needs two blocks' length). Twiddles and scratch are made once at
// construction; a transform never allocates, so it can run on the capture worker for
// every block.
#include <cstddef>
#include <vector>

namespace audio_toolkit::audio {

class RealFft {
 public:
  // Widest: AVX2 and FMA where the CPU has them. Baseline: the plain x86-64 instructions
  // every CPU runs (tests hold both to the same results).
  enum class Instructions { Widest, Baseline };

  // n: an even length ≥ 2.
  explicit RealFft(std::size_t n, Instructions instructions = Instructions::Widest);

  std::size_t size() const { return 2 * half_; }

  // n real samples in, n/2 + 1 bins out, real parts in `re` and imaginary parts in `im`;
  // unnormalised.
  void forward(const float* samples, float* re, float* im);
  // The same for a signal whose samples from `count` on are zeros, where only the bins
  // below `bins` are wanted: those are exact, the others (still n/2 + 1 in all, written
  // or not) must not be used.
  void forward(const float* samples, std::size_t count, float* re, float* im, std::size_t bins);
  // n/2 + 1 bins in, n real samples out; unnormalised, so a forward then an inverse
  // transform gives n times the input. The imaginary parts of the first and the last bin
  // are taken as zero, as they are for any real signal.
  void inverse(const float* re, const float* im, float* samples);

 private:
  struct Stage {
    std::size_t radix;
    std::size_t span;      // length of the sub-transforms this stage splits
    std::size_t twiddles;  // offset of this stage's twiddles in tw_re_ / tw_im_
    std::size_t roots;     // offset of an odd radix's roots in roots_
  };
  // The transform steps, compiled for more than one instruction set.
  struct Passes;

  std::size_t half_;
  std::vector<Stage> stages_;
  std::vector<float> tw_re_;  // per stage, w^(p·k) laid out by k, then p; forward sign
  std::vector<float> tw_im_;
  std::vector<float> roots_;     // per odd radix r > 3: cos and sin of 2πj/r for j < r, each 8 times
  std::vector<float> split_re_;  // e^(−iπk/half) for k ≤ half/2
  std::vector<float> split_im_;
  // (re, im) buffers of half_ floats: two to work in and the input of the first pass, whose
  // entries from zero_from_ on are zeros.
  static constexpr std::size_t INPUT = 2;
  std::vector<float> work_[3][2];
  std::size_t zero_from_ = 0;
  std::vector<float> scratch_;     // sums and differences of an odd radix without its own butterfly
  bool wide_ = false;              // the CPU runs the AVX2 and FMA passes
};

}  // namespace audio_toolkit::audio
