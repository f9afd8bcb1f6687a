#include "server/stream_transcription.h"

#include <algorithm>

#include "server/transcription.h"

namespace quendle::server {
namespace {

// The recogniser is fed the same quarter-second blocks as a whole upload is, so a streamed
// decode gives the same words; smaller blocks would move its live noise estimate.
constexpr size_t kFeedSamples = 4000;
// A head larger than this is not a recording's.
constexpr size_t kMaxHeadBytes = 4096;

base::Error ReadFailure(const base::Error& cause) {
  return base::Error::Wrap("failed to read WAV", cause);
}

}  // namespace

StreamTranscription::StreamTranscription(RecogniserPool::Lease lease, double max_seconds)
    : lease_(std::move(lease)), max_seconds_(max_seconds) {}

base::Status StreamTranscription::Add(std::string_view bytes) {
  pending_.append(bytes);
  if (!head_) {
    auto head = ReadWavHead(pending_);
    if (!head) return std::unexpected(ReadFailure(head.error()));
    if (!*head) {
      if (pending_.size() > kMaxHeadBytes) {
        return std::unexpected(ReadFailure(
            base::Error::Wrap("no samples within the first " + std::to_string(kMaxHeadBytes) +
                                  " bytes",
                              ErrMalformedWav())));
      }
      return {};
    }
    if (auto started = Start(**head); !started) return started;
    pending_.erase(0, head_->data_offset);
  }
  mono_.clear();
  const size_t used = AppendMono(*head_, pending_, mono_);
  pending_.erase(0, used);
  frames_ += mono_.size();
  const double seconds = static_cast<double>(frames_) / head_->sample_rate;
  if (seconds > max_seconds_) {
    return std::unexpected(ReadFailure(AudioTooLong(seconds, max_seconds_)));
  }
  if (auto done = resampler_->Process(mono_, pcm_); !done) return done;
  return Feed(false);
}

base::Result<nlohmann::json> StreamTranscription::Finish() {
  if (!head_) {
    return std::unexpected(ReadFailure(base::Error::Wrap(
        pending_.empty() ? "no RIFF/WAVE header" : "the stream ended inside the WAV head",
        ErrMalformedWav())));
  }
  if (auto done = resampler_->Flush(pcm_); !done) return std::unexpected(done.error());
  if (auto fed = Feed(true); !fed) return std::unexpected(fed.error());
  auto recognition = lease_->FinishUtterance();
  if (!recognition) return base::Wrapped("failed to recognise speech", recognition.error());
  return TranscriptionJson(*recognition,
                           static_cast<double>(frames_) / head_->sample_rate);
}

base::Status StreamTranscription::Start(const WavHead& head) {
  auto resampler = Resampler::ForRate(head.sample_rate);
  if (!resampler) return std::unexpected(resampler.error());
  resampler_.emplace(std::move(*resampler));
  head_ = head;
  if (auto started = lease_->StartUtterance(); !started) {
    return base::Wrapped("failed to recognise speech", started.error());
  }
  return {};
}

base::Status StreamTranscription::Feed(bool last) {
  size_t at = 0;
  while (pcm_.size() - at >= kFeedSamples || (last && at < pcm_.size())) {
    const size_t n = std::min(kFeedSamples, pcm_.size() - at);
    if (auto fed = lease_->FeedUtterance(std::span(pcm_).subspan(at, n)); !fed) {
      return base::Wrapped("failed to recognise speech", fed.error());
    }
    at += n;
  }
  pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(at));
  return {};
}

}  // namespace quendle::server
