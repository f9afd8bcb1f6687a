// Reads an uploaded WAV file into mono samples for the recogniser.
//
// Accepted: RIFF/WAVE with integer PCM of 8, 16, 24 or 32 bits or 32-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, mono or stereo, any sample rate from 1 kHz to 768 kHz. Stereo is
// mixed down to mono. A data size of 0xFFFFFFFF (left by writers that could not seek back)
// means "to the end of the file". Every other size must be true: a chunk that claims more
// bytes than the file holds is rejected, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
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

// "12.3 s of audio is more than the 60 s accepted", with ErrAudioTooLong in its chain.
base::Error AudioTooLong(double seconds, double max_seconds);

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

// The head of a WAV file whose samples are still arriving (a recording sent as it is captured).
struct WavHead {
  int sample_rate = 0;
  int channels = 0;
  int bits = 0;
  bool is_float = false;
  size_t block_align = 0;  // bytes per frame
  size_t data_offset = 0;  // where the samples start
  uint16_t tag = 0;        // the format tag the samples are read with
};

// Parses the head of a streamed WAV file from its first bytes: the RIFF/WAVE mark, the chunks
// before the samples and the data chunk's own head. The sizes in the head are not checked (the
// writer could not know them yet); the samples run to the end of the stream. Returns no head
// while the bytes end inside it; errors as ReadWav's.
base::Result<std::optional<WavHead>> ReadWavHead(std::string_view bytes);

// Converts the whole frames at the front of `data` to mono samples appended to `out`, and
// returns how many bytes they took.
size_t AppendMono(const WavHead& head, std::string_view data, std::vector<float>& out);

// Parses a complete WAV file held in memory. Errors wrap ErrMalformedWav, ErrUnsupportedWav or,
// for audio longer than `max_seconds` (checked before any sample is converted),
// ErrAudioTooLong. Bytes of the file quoted in an error (a chunk id) are escaped.
base::Result<PcmAudio> ReadWav(std::string_view bytes,
                               double max_seconds = std::numeric_limits<double>::infinity());

}  // namespace quendle::server
