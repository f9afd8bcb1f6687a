#include "app/microphone/echo.h"

#include <portaudio.h>

#include <algorithm>
#include <thread>

#include "app/microphone/portaudio.h"
#include "base/console.h"

namespace quendle::microphone {
namespace {

int echoCallback(const void* input, void* output, unsigned long frames,
                 const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
  auto* line = static_cast<echo*>(userData);
  std::span<const float> in;
  std::span<float> out;
  if (input != nullptr) in = std::span<const float>(static_cast<const float*>(input), frames);
  if (output != nullptr) out = std::span<float>(static_cast<float*>(output), frames);
  line->processAudio(in, out);
  return paContinue;
}

PaStreamParameters parametersFor(const DeviceInfo& device, base::Duration latency) {
  PaStreamParameters p{};
  p.device = device.Index;
  p.channelCount = 1;
  p.sampleFormat = paFloat32;
  p.suggestedLatency = std::chrono::duration<double>(latency).count();
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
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

  PaStreamParameters input = parametersFor(*in, in->DefaultLowInputLatency);
  PaStreamParameters output{};
  if (out != nullptr) output = parametersFor(*out, out->DefaultLowOutputLatency);
  const double rate = EchoSampleRate(in, out);

  echo line(rate);
  PaStream* stream = nullptr;
  PaError err = Pa_OpenStream(&stream, &input, out != nullptr ? &output : nullptr, rate,
                              paFramesPerBufferUnspecified, paNoFlag, echoCallback, &line);
  if (err != paNoError) return base::Fail(FromPaError(err));
  // A stream that does not start would pass the test's time in silence and call it success.
  if (err = Pa_StartStream(stream); err != paNoError) {
    (void)Pa_CloseStream(stream);
    return base::Wrapped("failed to start stream", FromPaError(err));
  }
  std::this_thread::sleep_for(duration);
  // Closing a running stream discards what is pending, as an abort would.
  (void)Pa_CloseStream(stream);
  return {};
}

}  // namespace quendle::microphone
