#pragma once
// The resampler as it ran on kissfft before the transforms were replaced: the same block
// sizes, filter and overlap-add, kept here only so that tests can hold the new transforms
// to the outputs recordings were made with.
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
  std::vector<float> spec_in_;   // interleaved re/im, block_in + 1 bins
  std::vector<float> spec_out_;  // interleaved re/im, block_out + 1 bins
  std::vector<float> filter_re_;
  std::vector<float> filter_im_;
  std::vector<float> pending_;
  std::size_t pending_len_ = 0;
  std::vector<float> overlap_;
  std::vector<float> output_;
  std::size_t output_len_ = 0;
  std::vector<float> time_in_;
  std::vector<float> time_out_;
};

}  // namespace audio_test
