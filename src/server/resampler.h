// Brings mono audio to the recogniser's rate with libsoxr's high-quality resampler (a plain
// interpolation costs the recogniser accuracy) and to the 16-bit samples it decodes, with a
// deterministic dither of one step (the same input always gives the same output).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace quendle::server {

inline constexpr int kRecogniserRate = 16000;

base::Result<std::vector<int16_t>> ResampleForRecogniser(std::span<const float> mono,
                                                         int sample_rate);

}  // namespace quendle::server
