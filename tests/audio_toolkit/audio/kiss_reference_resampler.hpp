#pragma once
// The resampler's design (block sizes, transform lengths, filter and where it lands) run
// on kissfft's transforms with a plain running sum, so that tests can hold the engine's own
// transforms and overlap-add to it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace audio_test {

class KissReferenceResampler {
 public:
  KissReferenceResampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t chunk_in);
  ~KissReferenceResampler();
  KissReferenceResampler(const KissReferenceResampler&) = delete;
  KissReferenceResampler& operator=(const KissReferenceResampler&) = delete;

  std::span<const float> process(std::span<const float> input);
  void reset();

 private:
  void run_block(const float* block);

  std::size_t chunk_in_;
  std::size_t block_in_;
  std::size_t block_out_;
  void* forward_ = nullptr;
  void* inverse_ = nullptr;
  std::vector<float> spec_in_;   // interleaved re/im, transform_in / 2 + 1 bins
  std::vector<float> spec_out_;  // interleaved re/im, transform_out / 2 + 1 bins
  std::vector<float> filter_re_;
  std::vector<float> filter_im_;
  std::vector<float> pending_;
  std::size_t pending_len_ = 0;
  std::size_t shift_ = 0;
  std::vector<float> sum_;  // output from the current block's start on
  std::vector<float> output_;
  std::size_t output_len_ = 0;
  std::vector<float> time_in_;
  std::vector<float> time_out_;
};

}  // namespace audio_test
