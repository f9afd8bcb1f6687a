#include "server/resampler.h"

#include <soxr.h>

#include <cmath>

namespace quendle::server {
namespace {

int16_t ToInt16(float v) {
  float scaled = std::nearbyint(v * 32767.0f);
  if (scaled > 32767.0f) return 32767;
  if (scaled < -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}

}  // namespace

base::Result<std::vector<int16_t>> ResampleForRecogniser(std::span<const float> mono,
                                                         int sample_rate) {
  if (sample_rate <= 0) return base::Fail("invalid sample rate " + std::to_string(sample_rate));
  std::vector<int16_t> out;
  if (sample_rate == kRecogniserRate || mono.empty()) {
    out.reserve(mono.size());
    for (float v : mono) out.push_back(ToInt16(v));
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
  for (size_t i = 0; i < produced; ++i) out.push_back(ToInt16(resampled[i]));
  return out;
}

}  // namespace quendle::server
