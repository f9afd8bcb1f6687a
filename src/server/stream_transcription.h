// A recording decoded while it arrives. The client sends the WAV file as the encoder writes it
// (the head with unknown sizes, then the samples as they are captured); each piece is mixed to
// mono, resampled and fed to the recogniser at once, so when the stream ends only the last
// quarter second and the final search remain.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "server/recogniser_pool.h"
#include "server/resampler.h"
#include "server/wav_reader.h"

namespace quendle::server {

class StreamTranscription {
 public:
  // Decodes with the leased recogniser; audio past `max_seconds` is refused as it arrives.
  StreamTranscription(RecogniserPool::Lease lease, double max_seconds);

  // Takes the next bytes of the stream, in any split. Errors keep ErrMalformedWav,
  // ErrUnsupportedWav or ErrAudioTooLong in their chain, as a whole upload's would.
  base::Status Add(std::string_view bytes);
  // The stream has ended: feeds what is left, runs the final search, and gives the answer,
  // the same JSON object as for a whole upload.
  base::Result<nlohmann::json> Finish();

 private:
  base::Status Start(const WavHead& head);
  // Feeds whole recogniser blocks, and with `last` the rest as well.
  base::Status Feed(bool last);

  RecogniserPool::Lease lease_;
  const double max_seconds_;
  std::string pending_;  // the head until it is whole, then the bytes of a split frame
  std::optional<WavHead> head_;
  std::optional<Resampler> resampler_;
  std::vector<float> mono_;    // reused for each piece
  std::vector<int16_t> pcm_;   // resampled, not yet fed
  uint64_t frames_ = 0;
};

}  // namespace quendle::server
