// The capture stream: the streamer's view of an open input stream. The real one is PortAudio;
// tests use a scripted one.
//
// Contract every implementation keeps: Read fills the block buffer that the stream was opened
// with (bufferSize frames per channel, one list per channel) and may block until a whole block
// is there. Stop may be called from another thread while Read is blocked; the blocked Read then
// returns promptly (with its block or an error) and every later Read fails. Close is called
// once, after the last Read has returned and none can start.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "base/error.h"

namespace quendle::microphone {

class portaudioStream {
 public:
  virtual ~portaudioStream() = default;
  virtual base::Status Close() = 0;
  virtual base::Status Read() = 0;
  virtual base::Status Start() = 0;
  virtual base::Status Stop() = 0;
};

// Opens an input stream at `sampleRate` whose reads fill `channels` (one pointer per channel,
// each to bufferSize floats). The stream is open, not started.
using StreamOpener = std::function<base::Result<std::unique_ptr<portaudioStream>>(
    int sampleRate, std::span<float* const> channels)>;

// PortAudio's default input device as a blocking, non-interleaved 32-bit float stream of
// bufferSize frames per buffer at the device's default high input latency. Without a default
// input device the error is "no default input device".
base::Result<std::unique_ptr<portaudioStream>> OpenPortAudioInput(
    int sampleRate, std::span<float* const> channels);

}  // namespace quendle::microphone
