// Brings mono audio to the recogniser's rate with libsoxr's high-quality resampler (a plain
// interpolation costs the recogniser accuracy) and to the 16-bit samples it decodes, with a
// deterministic dither of one step (the same input always gives the same output).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"

struct soxr;

namespace quendle::server {

inline constexpr int kRecogniserRate = 16000;

// Quantises to 16 bits with triangular dither of one step. Besides the usual reason, the
// recogniser needs it: stretches of exact digital zeros (a muted microphone) have no energy
// to take the logarithm of, and it "hears" random words in them. Each recording starts a new
// generator, so the same audio always gives the same transcript.
class Quantiser {
 public:
  int16_t operator()(float v);

 private:
  float Uniform();
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// One recording's resampling, fed block by block as the audio arrives. The filter and the
// dither keep their state between blocks, so any split of the audio into blocks gives exactly
// the samples of the whole.
class Resampler {
 public:
  static base::Result<Resampler> ForRate(int sample_rate);

  // Appends the 16 kHz samples that `mono` makes available to `out`.
  base::Status Process(std::span<const float> mono, std::vector<int16_t>& out);
  // The audio has ended: appends the samples still held in the filter.
  base::Status Flush(std::vector<int16_t>& out);

 private:
  struct SoxrDelete {
    void operator()(soxr* s) const;
  };
  explicit Resampler(double ratio, soxr* s) : ratio_(ratio), soxr_(s) {}
  base::Status Run(const float* in, size_t length, std::vector<int16_t>& out);

  double ratio_;
  std::unique_ptr<soxr, SoxrDelete> soxr_;  // none when the audio is at 16 kHz already
  Quantiser quantise_;
  std::vector<float> resampled_;  // reused between blocks
};

// The whole recording in one go.
base::Result<std::vector<int16_t>> ResampleForRecogniser(std::span<const float> mono,
                                                         int sample_rate);

}  // namespace quendle::server
