#pragma once
// A fixed-ratio FFT resampler fed in fixed input chunks. Input is cut into FFT blocks of
// `block_in` samples (the smallest multiple of in/gcd not below the chunk length); each
// block is low-pass filtered and moved to the output rate in the frequency domain and
// overlap-added into `block_out` output samples. The filter is linear-phase and centred
// half a block in, so the output lags the input by `output_delay` = block_out / 2 output
// samples. Input that does not fill a block waits inside for the next chunk.
//
// The transforms need not be two blocks long: a shorter filter fits a shorter transform,
// and lengths with small factors cost far less than two blocks at some rates (at 48 kHz,
// 1536 and 512 points against 2052 and 684).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace audio_toolkit::audio {

// How one pair of rates is resampled. The engine and the tests' reference build from it.
struct ResamplerDesign {
  std::size_t block_in = 0;
  std::size_t block_out = 0;
  std::size_t transform_in = 0;   // forward transform length, ≥ block_in + taps − 1
  std::size_t transform_out = 0;  // inverse transform length: transform_in · out / in
  std::size_t shift = 0;          // output samples from a block's start to its filtered output's
  std::vector<double> taps;       // the symmetric low-pass filter at the input rate, DC gain 1
};

ResamplerDesign design_resampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t chunk_in);

class FftResampler {
 public:
  // in_hz, out_hz > 0; chunk_in ≥ 1. All buffers are allocated here.
  FftResampler(std::uint32_t in_hz, std::uint32_t out_hz, std::size_t chunk_in);
  ~FftResampler();
  FftResampler(FftResampler&&) noexcept;
  FftResampler& operator=(FftResampler&&) noexcept;

  std::size_t chunk_in() const { return chunk_in_; }
  std::size_t block_in() const { return block_in_; }
  std::size_t block_out() const { return block_out_; }
  std::size_t output_delay() const { return block_out_ / 2; }

  // Processes one chunk: `input` holds at most chunk_in samples and is padded with zeros
  // to a full chunk (an empty span is a chunk of silence, for flushing). The output stays
  // valid until the next call.
  std::span<const float> process(std::span<const float> input);

  // Forgets all history: the overlap and the buffered input become zeros.
  void reset();

 private:
  struct Plans;
  void run_block(const float* block);

  std::size_t chunk_in_;
  std::size_t block_in_;
  std::size_t block_out_;
  std::unique_ptr<Plans> plans_;
  std::size_t shift_ = 0;
  std::vector<float> filter_re_;  // filter spectrum, the bins both transforms have
  std::vector<float> filter_im_;
  // Input waiting for a full block, from pending_start_ on; room for a few chunks so that
  // the leftover moves down rarely.
  static constexpr std::size_t PENDING_CHUNKS = 4;
  std::vector<float> pending_;
  std::size_t pending_start_ = 0;
  std::size_t pending_len_ = 0;
  std::vector<float> carry_;  // earlier blocks' output beyond their own block_out samples
  std::vector<float> output_;
  std::size_t output_len_ = 0;
  std::vector<float> time_out_;  // transform_out samples
};

}  // namespace audio_toolkit::audio
