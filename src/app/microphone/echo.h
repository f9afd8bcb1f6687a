// The echo test: plays what the input device captures on the output device, one third of a
// second later at 0.7 of its amplitude.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/microphone/devices.h"
#include "base/duration.h"
#include "base/error.h"

namespace quendle::microphone {

inline constexpr base::Duration delay{333333333};
inline constexpr float kEchoGain = 0.7f;

// The delay line: each output sample is the input sample of N frames earlier times the gain.
// Runs on PortAudio's audio thread; allocates nothing and takes no lock.
class echo {
 public:
  explicit echo(double sampleRate);

  // N = trunc(rate x the delay in seconds): 14699 at 44100 Hz, 15999 at 48000 Hz.
  static size_t LengthFor(double sampleRate);

  // One callback's worth of frames. Reads in[k] only where it exists; missing input counts as
  // silence.
  void processAudio(std::span<const float> in, std::span<float> out);

  size_t Length() const { return buffer.size(); }

 private:
  std::vector<float> buffer;
  size_t i = 0;
};

// The stream's sample rate: the input device's default, or the output's when greater; an
// absent device counts as 0.
double EchoSampleRate(const DeviceInfo* in, const DeviceInfo* out);

// The open duplex stream of one echo test; destroying it closes it, discarding what is
// pending. PortAudio's, unless a test has put a scripted opener in EchoStreamSource().
class EchoStream {
 public:
  virtual ~EchoStream() = default;
  virtual base::Status Start() = 0;
  // False once the stream has stopped by itself: PortAudio ends a stream whose device fails,
  // as ALSA's PulseAudio plugin does now and then on a heavily loaded machine.
  virtual bool Active() = 0;
  // Stops a stream that has ended by itself, so that it can be started again.
  virtual void Stop() = 0;
};

// Opens the stream on `in` (and `out`, when there is one) at `rate`, with `line` as the
// callback's delay line.
using EchoStreamOpener = std::function<base::Result<std::unique_ptr<EchoStream>>(
    const DeviceInfo& in, const DeviceInfo* out, double rate, echo& line)>;
// Used on the window's event task only.
EchoStreamOpener& EchoStreamSource();

// How often a running test looks at its stream, and how often a stream that stopped by itself
// is started again before the test gives up.
inline constexpr base::Duration kEchoWatchInterval = std::chrono::milliseconds(50);
inline constexpr int kEchoRestarts = 3;

// Prints "Starting echo with delay 333.333333ms", then runs a duplex stream on `in` and `out`
// for `duration` and closes it. Without an input device it fails before opening anything; a
// stream that does not start fails the test. A stream that stops by itself is started again
// (with a log line), up to kEchoRestarts times; then the test fails and says so.
base::Status StartEcho(const DeviceInfo* in, const DeviceInfo* out, base::Duration duration);

}  // namespace quendle::microphone
