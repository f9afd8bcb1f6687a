// Turns an uploaded WAV file into the service's JSON answer: read, mix to mono, resample to
// 16 kHz, decode with a pooled recogniser, and describe the result as one segment with its
// words and timings.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

#include "base/error.h"
#include "server/recogniser.h"
#include "server/recogniser_pool.h"

namespace quendle::server {

// The answer's JSON object for a recognition of `duration` seconds of audio.
nlohmann::json TranscriptionJson(const Recognition& recognition, double duration);

// Errors from reading the WAV keep ErrMalformedWav / ErrUnsupportedWav in their chain.
base::Result<nlohmann::json> TranscribeWav(std::string_view wav, RecogniserPool& pool);

}  // namespace quendle::server
