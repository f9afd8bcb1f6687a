// The WAV of the recording in progress, written by the capture and read at the same time by
// the streamed upload. It is the one copy of the recording: a service that does not stream is
// sent the finished buffer instead, as a whole.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "api/client/client.h"
#include "app/microphone/seekable_buffer.h"
#include "app/microphone/wav_encoder.h"

namespace quendle::app {

class LiveRecording final : public microphone::WavTarget, public api::client::GrowingAudioSource {
 public:
  // The encoder's side, on the recording thread.
  base::Result<size_t> Write(std::span<const uint8_t> p) override;
  base::Result<int64_t> Seek(int64_t offset, int whence) override;

  // The capture has ended; the buffer holds the finished WAV from here on.
  void End();
  // The capture has ended and is not to be transcribed (too short, or it failed): a reader
  // stops at once.
  void Abandon();
  // The finished WAV; only after End, when no writer is left.
  const microphone::SeekableBuffer& Finished() const { return buffer_; }

  // The upload's side, on its own thread.
  base::Result<size_t> WaitReadAt(uint64_t offset, std::span<uint8_t> out) override;
  std::optional<std::chrono::steady_clock::time_point> EndedAt() const override;
  bool Abandoned() const override;

 private:
  // Guards everything below. Held for a copy of a few kilobytes at most.
  mutable std::mutex bufferMutex_;
  std::condition_variable changed_;
  // The head goes out with its sizes unknown, as first written; the encoder's final rewrite of
  // it reaches only a reader that had not got that far (the service takes either).
  microphone::SeekableBuffer buffer_;
  std::optional<std::chrono::steady_clock::time_point> endedAt_;
  bool abandoned_ = false;
};

}  // namespace quendle::app
