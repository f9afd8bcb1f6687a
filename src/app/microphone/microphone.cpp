#include "app/microphone/microphone.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/microphone/wav_encoder.h"

namespace quendle::microphone {
namespace {

constexpr int kRecordSampleRate = 44100;
constexpr int kRecordChannels = 1;
constexpr int kRecordPrecision = 3;

// Tells the companion thread that the encoder has returned, so that it may close the stream.
class EncoderDone {
 public:
  void Set() {
    std::lock_guard<std::mutex> hold(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

}  // namespace

base::Result<OpenedStream> OpenDefaultStream(int sampleRate, int inputChannels) {
  return OpenDefaultStream(sampleRate, inputChannels, OpenPortAudioInput);
}

base::Result<OpenedStream> OpenDefaultStream(int sampleRate, int inputChannels,
                                             const StreamOpener& open) {
  if (inputChannels != 1 && inputChannels != 2) {
    return base::Fail(invalidAmountOfInputChannelsError);
  }
  std::vector<std::vector<float>> buffer(inputChannels, std::vector<float>(bufferSize, 0.0f));
  std::vector<float*> channels;
  for (auto& channel : buffer) channels.push_back(channel.data());
  // The channel lists keep their addresses when the vector of lists is moved.
  auto stream = open(sampleRate, channels);
  if (!stream) return base::Fail(stream.error());
  OpenedStream opened;
  opened.s = std::make_shared<Streamer>(std::move(buffer), std::move(*stream));
  opened.format = Format{sampleRate, inputChannels, kRecordPrecision};
  return opened;
}

base::Result<std::shared_ptr<SeekableBuffer>> RecordWav(base::StopSignal& recording) {
  return RecordWav(recording, OpenPortAudioInput);
}

base::Result<std::shared_ptr<SeekableBuffer>> RecordWav(base::StopSignal& recording,
                                                        const StreamOpener& open) {
  auto buffer = NewSeekableBuffer();
  BufferTarget target(*buffer);
  if (auto captured = RecordWav(recording, target, open); !captured) {
    return base::Fail(captured.error());
  }
  return buffer;
}

base::Status RecordWav(base::StopSignal& recording, WavTarget& into, const StreamOpener& open) {
  auto opened = OpenDefaultStream(kRecordSampleRate, kRecordChannels, open);
  if (!opened) return base::Fail(opened.error());
  auto receiver = recording.Listen();
  std::shared_ptr<Streamer> s = opened->s;

  // A stream that did not start fails its first read, which ends the capture empty.
  (void)s->Start();

  auto encoderDone = std::make_shared<EncoderDone>();
  std::thread([s, encoderDone, receiver]() mutable {
    receiver.Wait();
    (void)s->Stop();
    encoderDone->Wait();
    (void)s->Close();
  }).detach();

  const base::Status encoded = EncodeWav(into, *s, opened->format);
  encoderDone->Set();
  return encoded;
}

}  // namespace quendle::microphone
