// Reads an uploaded WAV file into mono samples for the recogniser.
//
// Accepted: RIFF/WAVE with integer PCM of 8, 16, 24 or 32 bits or 32-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, mono or stereo, any sample rate from 1 kHz to 768 kHz. Stereo is
// mixed down to mono. A data size of 0xFFFFFFFF (left by writers that could not seek back)
// means "to the end of the file". Every other size must be true: a chunk that claims more
// bytes than the file holds is rejected, never read past.
#pragma once

#include <limits>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quendle::server {

// The bytes are not a well-formed WAV file (not RIFF/WAVE, cut short, sizes that lie).
const base::Error& ErrMalformedWav();
// A well-formed WAV file whose encoding this service does not read.
const base::Error& ErrUnsupportedWav();
// A well-formed WAV file that lasts longer than the caller accepts.
const base::Error& ErrAudioTooLong();

struct PcmAudio {
  int sample_rate = 0;
  int channels = 0;       // as stored in the file
  int bits = 0;           // container bits per sample
  bool is_float = false;
  std::vector<float> mono;  // one sample per frame, nominally -1..1

  double DurationSeconds() const {
    return sample_rate > 0 ? static_cast<double>(mono.size()) / sample_rate : 0.0;
  }
};

// Parses a complete WAV file held in memory. Errors wrap ErrMalformedWav, ErrUnsupportedWav or,
// for audio longer than `max_seconds` (checked before any sample is converted),
// ErrAudioTooLong. Bytes of the file quoted in an error (a chunk id) are escaped.
base::Result<PcmAudio> ReadWav(std::string_view bytes,
                               double max_seconds = std::numeric_limits<double>::infinity());

}  // namespace quendle::server
