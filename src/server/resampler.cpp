#include "server/resampler.h"

#include <soxr.h>

#include <cmath>
#include <cstdint>

namespace quendle::server {
namespace {

// Quantises to 16 bits with triangular dither of one step. Besides the usual reason, the
// recogniser needs it: stretches of exact digital zeros (a muted microphone) have no energy
// to take the logarithm of, and it "hears" random words in them. The generator restarts for
// every file, so the same upload always gives the same transcript.
class Quantiser {
 public:
  int16_t operator()(float v) {
    float scaled = std::nearbyint(v * 32767.0f + Uniform() - Uniform());
    if (scaled > 32767.0f) return 32767;
    if (scaled < -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
  }

 private:
  float Uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>(state_ >> 40) / static_cast<float>(1ULL << 24);
  }
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace

base::Result<std::vector<int16_t>> ResampleForRecogniser(std::span<const float> mono,
                                                         int sample_rate) {
  if (sample_rate <= 0) return base::Fail("invalid sample rate " + std::to_string(sample_rate));
  std::vector<int16_t> out;
  Quantiser to_int16;
  if (sample_rate == kRecogniserRate || mono.empty()) {
    out.reserve(mono.size());
    for (float v : mono) out.push_back(to_int16(v));
    return out;
  }
  const double ratio = static_cast<double>(kRecogniserRate) / sample_rate;
  std::vector<float> resampled(static_cast<size_t>(std::ceil(mono.size() * ratio)) + 1);
  size_t produced = 0;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = soxr_oneshot(sample_rate, kRecogniserRate, 1, mono.data(), mono.size(),
                                    nullptr, resampled.data(), resampled.size(), &produced, &io,
                                    &quality, nullptr);
  if (error) return base::Wrapped("failed to resample", base::Error(soxr_strerror(error)));
  out.reserve(produced);
  for (size_t i = 0; i < produced; ++i) out.push_back(to_int16(resampled[i]));
  return out;
}

}  // namespace quendle::server
