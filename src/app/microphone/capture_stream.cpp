// The real capture stream. PortAudio's blocking read cannot be interrupted reliably: on ALSA a
// Pa_StopStream from another thread returns while a Pa_ReadStream blocked on that stream never
// does, and stopping or closing under a blocked read is known to crash some ALSA plugins. So
// Read never blocks inside PortAudio: it calls Pa_ReadStream only once a whole block is
// available, and otherwise waits briefly on a condition variable that Stop wakes. Every
// PortAudio call on the stream is made under one mutex, which serialises Stop and Close with
// the reader.
#include "app/microphone/capture_stream.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/microphone/microphone.h"
#include "app/microphone/portaudio.h"

namespace quendle::microphone {
namespace {

// A wait for more input lasts as long as the missing frames take to arrive, plus a margin,
// since sources deliver in chunks: most blocks then take one or two polls. The bounds keep the
// poll cheap while the source delivers nothing, and a block from waiting long past its arrival.
constexpr std::chrono::microseconds kWaitMargin{2000};
constexpr std::chrono::microseconds kMinWait{2000};
constexpr std::chrono::microseconds kMaxWait{12000};

class PaCaptureStream final : public portaudioStream {
 public:
  PaCaptureStream(PaStream* stream, double sampleRate, std::span<float* const> channels)
      : stream_(stream), sampleRate_(sampleRate), channels_(channels.begin(), channels.end()) {}

  ~PaCaptureStream() override {
    // Close is the owner's job; this only keeps a forgotten stream from leaking.
    std::lock_guard<std::mutex> hold(mutex_);
    if (state_ != State::Closed) Pa_CloseStream(stream_);
  }

  base::Status Close() override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (state_ == State::Closed) return base::Fail(FromPaError(paBadStreamPtr));
    state_ = State::Closed;
    wake_.notify_all();
    if (PaError err = Pa_CloseStream(stream_); err != paNoError) {
      return base::Fail(FromPaError(err));
    }
    return {};
  }

  base::Status Start() override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (state_ != State::Open) return base::Fail(FromPaError(paStreamIsNotStopped));
    if (PaError err = Pa_StartStream(stream_); err != paNoError) {
      return base::Fail(FromPaError(err));
    }
    state_ = State::Started;
    return {};
  }

  base::Status Stop() override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (state_ == State::Closed) return base::Fail(FromPaError(paBadStreamPtr));
    const bool wasRunning = state_ == State::Started;
    state_ = State::Stopped;
    wake_.notify_all();
    if (!wasRunning) return {};
    if (PaError err = Pa_StopStream(stream_); err != paNoError) {
      return base::Fail(FromPaError(err));
    }
    return {};
  }

  base::Status Read() override {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      if (state_ != State::Started) return base::Fail(FromPaError(paStreamIsStopped));
      const long available = Pa_GetStreamReadAvailable(stream_);
      if (available < 0) return base::Fail(FromPaError(static_cast<PaError>(available)));
      if (available >= bufferSize) {
        PaError err = Pa_ReadStream(stream_, const_cast<float**>(channels_.data()), bufferSize);
        if (err != paNoError) return base::Fail(FromPaError(err));
        return {};
      }
      const auto missing = std::chrono::microseconds(
          static_cast<int64_t>((bufferSize - available) * 1e6 / sampleRate_)) + kWaitMargin;
      wake_.wait_for(hold, std::clamp(missing, kMinWait, kMaxWait),
                     [&] { return state_ != State::Started; });
    }
  }

 private:
  enum class State { Open, Started, Stopped, Closed };

  std::mutex mutex_;  // guards every PortAudio call on stream_ and state_
  std::condition_variable wake_;
  PaStream* const stream_;
  const double sampleRate_;
  const std::vector<float*> channels_;
  State state_ = State::Open;
};

}  // namespace

base::Result<std::unique_ptr<portaudioStream>> OpenPortAudioInput(
    int sampleRate, std::span<float* const> channels) {
  const PaDeviceIndex device = Pa_GetDefaultInputDevice();
  if (device == paNoDevice) return base::Fail("no default input device");
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (info == nullptr) return base::Fail(FromPaError(paInvalidDevice));

  PaStreamParameters input{};
  input.device = device;
  input.channelCount = static_cast<int>(channels.size());
  input.sampleFormat = paFloat32 | paNonInterleaved;
  input.suggestedLatency = info->defaultHighInputLatency;
  input.hostApiSpecificStreamInfo = nullptr;

  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, &input, nullptr, static_cast<double>(sampleRate),
                              bufferSize, paNoFlag, nullptr, nullptr);
  if (err != paNoError) return base::Fail(FromPaError(err));
  return std::make_unique<PaCaptureStream>(stream, sampleRate, channels);
}

}  // namespace quendle::microphone
