// Turns an uploaded WAV file into the service's JSON answer: read, mix to mono, resample to
// 16 kHz, decode with a pooled recogniser, and describe the result as one segment with its
// words and timings.
#pragma once

#include <nlohmann/json.hpp>

#include <limits>
#include <string_view>

#include "base/error.h"
#include "server/recogniser.h"
#include "server/recogniser_pool.h"

namespace quendle::server {

// The answer's JSON object for a recognition of `duration` seconds of audio.
nlohmann::json TranscriptionJson(const Recognition& recognition, double duration);

// Errors from reading the WAV keep ErrMalformedWav / ErrUnsupportedWav / ErrAudioTooLong in
// their chain (audio longer than `max_seconds` is refused before it is converted); a decode that
// `keep_going` ended keeps ErrDecodeStopped.
base::Result<nlohmann::json> TranscribeWav(
    std::string_view wav, RecogniserPool& pool,
    double max_seconds = std::numeric_limits<double>::infinity(),
    const KeepDecoding& keep_going = {});

}  // namespace quendle::server
