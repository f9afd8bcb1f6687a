// A recording decoded while it arrives. The client sends the WAV file as the encoder writes it
// (the head with unknown sizes, then the samples as they are captured); each piece is mixed to
// mono, resampled and fed to the recogniser at once, so when the stream ends only the
// resampler's tail and the final search remain.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "server/recogniser_pool.h"
#include "server/resampler.h"
#include "server/wav_reader.h"

namespace quendle::server {

// Where the work of Finish went: the audio still held back when the stream ended, and the
// recogniser's final search over the whole utterance.
struct StreamFinishTimes {
  base::Duration rest_fed{0};
  base::Duration final_search{0};
};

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
  // The parts of the last Finish.
  const StreamFinishTimes& FinishTimes() const { return finish_times_; }

 private:
  base::Status Start(const WavHead& head);
  // Feeds all the resampled audio to the recogniser at once, so that at the end of the
  // stream only the resampler's tail is left to decode.
  base::Status Feed();

  RecogniserPool::Lease lease_;
  const double max_seconds_;
  std::string pending_;  // the head until it is whole, then the bytes of a split frame
  std::optional<WavHead> head_;
  std::optional<Resampler> resampler_;
  std::vector<float> mono_;    // reused for each piece
  std::vector<int16_t> pcm_;   // resampled, not yet fed (reused for each piece)
  uint64_t frames_ = 0;
  StreamFinishTimes finish_times_;
};

}  // namespace quendle::server
