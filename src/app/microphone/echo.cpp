#include "app/microphone/echo.h"

#include <portaudio.h>

#include <algorithm>
#include <string>
#include <thread>

#include "app/microphone/portaudio.h"
#include "base/console.h"

namespace quendle::microphone {
namespace {

int EchoCallback(const void* input, void* output, unsigned long frames,
                 const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
  auto* line = static_cast<echo*>(userData);
  std::span<const float> in;
  std::span<float> out;
  if (input != nullptr) in = std::span<const float>(static_cast<const float*>(input), frames);
  if (output != nullptr) out = std::span<float>(static_cast<float*>(output), frames);
  line->processAudio(in, out);
  return paContinue;
}

PaStreamParameters ParametersFor(const DeviceInfo& device, base::Duration latency) {
  PaStreamParameters p{};
  p.device = device.Index;
  p.channelCount = 1;
  p.sampleFormat = paFloat32;
  p.suggestedLatency = std::chrono::duration<double>(latency).count();
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}

class PortAudioEchoStream final : public EchoStream {
 public:
  explicit PortAudioEchoStream(PaStream* stream) : stream_(stream) {}
  // Closing a running stream discards what is pending, as an abort would; its error has no
  // one left to tell.
  ~PortAudioEchoStream() override { (void)Pa_CloseStream(stream_); }

  base::Status Start() override {
    if (PaError err = Pa_StartStream(stream_); err != paNoError) return base::Fail(FromPaError(err));
    return {};
  }
  bool Active() override { return Pa_IsStreamActive(stream_) == 1; }
  void Stop() override { (void)Pa_StopStream(stream_); }

 private:
  PaStream* stream_;
};

base::Result<std::unique_ptr<EchoStream>> OpenPortAudioEchoStream(const DeviceInfo& in,
                                                                  const DeviceInfo* out,
                                                                  double rate, echo& line) {
  PaStreamParameters input = ParametersFor(in, in.DefaultLowInputLatency);
  PaStreamParameters output{};
  if (out != nullptr) output = ParametersFor(*out, out->DefaultLowOutputLatency);
  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, &input, out != nullptr ? &output : nullptr, rate,
                              paFramesPerBufferUnspecified, paNoFlag, EchoCallback, &line);
  if (err != paNoError) return base::Fail(FromPaError(err));
  return std::make_unique<PortAudioEchoStream>(stream);
}

// Sleeps out the test's time, looking at the stream every kEchoWatchInterval. A stream that
// stopped by itself is started again, so that a passing overload costs a moment of silence
// rather than the rest of the test, which would otherwise end as a success in silence.
base::Status KeepRunning(EchoStream& stream, base::Duration duration) {
  const auto deadline = base::Clock::now() + duration;
  for (int restarts = 0;;) {
    const auto left = deadline - base::Clock::now();
    if (left <= base::Duration::zero()) return {};
    std::this_thread::sleep_for(std::min<base::Duration>(kEchoWatchInterval, left));
    if (base::Clock::now() >= deadline || stream.Active()) continue;
    if (restarts == kEchoRestarts) {
      return base::Fail("the audio stream stopped by itself " + std::to_string(restarts + 1) +
                        " times");
    }
    ++restarts;
    base::LogLine("echo test: the audio stream stopped by itself; starting it again");
    stream.Stop();
    if (auto started = stream.Start(); !started) {
      return base::Wrapped("failed to restart stream", started.error());
    }
  }
}

}  // namespace

size_t echo::LengthFor(double sampleRate) {
  const double seconds = std::chrono::duration<double>(delay).count();
  const double n = sampleRate * seconds;
  return n > 0 ? static_cast<size_t>(n) : 0;
}

echo::echo(double sampleRate) : buffer(LengthFor(sampleRate), 0.0f) {}

void echo::processAudio(std::span<const float> in, std::span<float> out) {
  if (buffer.empty()) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  for (size_t k = 0; k < out.size(); ++k) {
    out[k] = buffer[i] * kEchoGain;
    buffer[i] = k < in.size() ? in[k] : 0.0f;
    i = (i + 1) % buffer.size();
  }
}

double EchoSampleRate(const DeviceInfo* in, const DeviceInfo* out) {
  const double inRate = in != nullptr ? in->DefaultSampleRate : 0;
  const double outRate = out != nullptr ? out->DefaultSampleRate : 0;
  return std::max(inRate, outRate);
}

base::Status StartEcho(const DeviceInfo* in, const DeviceInfo* out, base::Duration duration) {
  base::PrintLine("Starting echo with delay", base::FormatDuration(delay));
  // Without a capture device there is nothing to echo; say so rather than play silence.
  if (in == nullptr) return base::Fail("no input device selected");

  const double rate = EchoSampleRate(in, out);
  echo line(rate);
  auto stream = EchoStreamSource()(*in, out, rate, line);
  if (!stream) return base::Fail(stream.error());
  // A stream that does not start would pass the test's time in silence and call it success.
  if (auto started = (*stream)->Start(); !started) {
    return base::Wrapped("failed to start stream", started.error());
  }
  return KeepRunning(**stream, duration);
}

EchoStreamOpener& EchoStreamSource() {
  static EchoStreamOpener source = OpenPortAudioEchoStream;
  return source;
}

}  // namespace quendle::microphone
