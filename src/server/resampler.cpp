#include "server/resampler.h"

#include <soxr.h>

#include <cmath>
#include <cstdint>

namespace quendle::server {

int16_t Quantiser::operator()(float v) {
  float scaled = std::nearbyint(v * 32767.0f + Uniform() - Uniform());
  if (scaled > 32767.0f) return 32767;
  if (scaled < -32768.0f) return -32768;
  return static_cast<int16_t>(scaled);
}

float Quantiser::Uniform() {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<float>(state_ >> 40) / static_cast<float>(1ULL << 24);
}

void Resampler::SoxrDelete::operator()(soxr* s) const { soxr_delete(s); }

base::Result<Resampler> Resampler::ForRate(int sample_rate) {
  if (sample_rate <= 0) return base::Fail("invalid sample rate " + std::to_string(sample_rate));
  const double ratio = static_cast<double>(kRecogniserRate) / sample_rate;
  if (sample_rate == kRecogniserRate) return Resampler(ratio, nullptr);
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_t s = soxr_create(sample_rate, kRecogniserRate, 1, &error, &io, &quality, nullptr);
  if (error) return base::Wrapped("failed to resample", base::Error(soxr_strerror(error)));
  return Resampler(ratio, s);
}

base::Status Resampler::Process(std::span<const float> mono, std::vector<int16_t>& out) {
  if (!soxr_) {
    for (float v : mono) out.push_back(quantise_(v));
    return {};
  }
  if (mono.empty()) return {};
  return Run(mono.data(), mono.size(), out);
}

base::Status Resampler::Flush(std::vector<int16_t>& out) {
  if (!soxr_) return {};
  return Run(nullptr, 0, out);
}

// Without input, drains the filter: soxr gives out what it holds until it has nothing left.
base::Status Resampler::Run(const float* in, size_t length, std::vector<int16_t>& out) {
  resampled_.resize(static_cast<size_t>(std::ceil(static_cast<double>(length) * ratio_)) + 64);
  size_t taken = 0;
  for (;;) {
    size_t used = 0, produced = 0;
    soxr_error_t error =
        soxr_process(soxr_.get(), in != nullptr ? in + taken : nullptr, length - taken, &used,
                     resampled_.data(), resampled_.size(), &produced);
    if (error) return base::Wrapped("failed to resample", base::Error(soxr_strerror(error)));
    taken += used;
    for (size_t i = 0; i < produced; ++i) out.push_back(quantise_(resampled_[i]));
    const bool input_left = in != nullptr && taken < length;
    if (!input_left && (in != nullptr || produced == 0)) return {};
  }
}

base::Result<std::vector<int16_t>> ResampleForRecogniser(std::span<const float> mono,
                                                         int sample_rate) {
  auto resampler = Resampler::ForRate(sample_rate);
  if (!resampler) return std::unexpected(resampler.error());
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(std::ceil(mono.size() * kRecogniserRate / double(sample_rate))) + 1);
  if (auto done = resampler->Process(mono, out); !done) return std::unexpected(done.error());
  if (auto done = resampler->Flush(out); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace quendle::server
