#include "server/stream_transcription.h"

#include <algorithm>

#include "server/transcription.h"

namespace quendle::server {
namespace {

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
  return Feed();
}

base::Result<nlohmann::json> StreamTranscription::Finish() {
  if (!head_) {
    return std::unexpected(ReadFailure(base::Error::Wrap(
        pending_.empty() ? "no RIFF/WAVE header" : "the stream ended inside the WAV head",
        ErrMalformedWav())));
  }
  const auto started = base::Clock::now();
  if (auto done = resampler_->Flush(pcm_); !done) return std::unexpected(done.error());
  if (auto fed = Feed(); !fed) return std::unexpected(fed.error());
  const auto fed_all = base::Clock::now();
  finish_times_.rest_fed = fed_all - started;
  auto recognition = lease_->FinishUtterance();
  finish_times_.final_search = base::Clock::now() - fed_all;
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

base::Status StreamTranscription::Feed() {
  auto fed = lease_->FeedUtterance(pcm_);
  pcm_.clear();
  if (!fed) return base::Wrapped("failed to recognise speech", fed.error());
  return {};
}

}  // namespace quendle::server
