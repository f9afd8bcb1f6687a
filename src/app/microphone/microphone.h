// Push-to-talk capture: the streamer that turns blocking capture reads into frames, and
// RecordWav, which encodes one recording as a 24-bit mono WAV file in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/microphone/capture_stream.h"
#include "app/microphone/seekable_buffer.h"
#include "base/error.h"
#include "base/stop_signal.h"

namespace quendle::microphone {

// Frames per channel in one capture block, and the capture stream's frames per buffer.
inline constexpr int bufferSize = 512;

inline const base::Error invalidAmountOfInputChannelsError{
    "invalid amount of inputChannels specified. microphone.OpenDefaultStream func expects "
    "exactly 2 or 1"};

// One audio frame; a mono source puts the same value in both.
struct Frame {
  double Left = 0;
  double Right = 0;
};

// Sample rate in Hz, channels, bytes per sample.
struct Format {
  int SampleRate = 0;
  int NumChannels = 0;
  int Precision = 0;
};

// What the WAV encoder pulls from.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Fills the front of `samples`; returns how many frames were written and false once there
  // is no more audio (the count is then 0).
  virtual std::pair<size_t, bool> Stream(std::span<Frame> samples) = 0;
};

// Owns a capture stream and one block buffer. Stream, and through it every read, runs on one
// thread; only the capture stream's Stop may come from another.
class Streamer : public FrameSource {
 public:
  // `buffer` is the block buffer the stream reads into; `stream` was opened with its lists.
  Streamer(std::vector<std::vector<float>> buffer, std::unique_ptr<portaudioStream> stream);

  base::Status Start();
  base::Status Stop();
  base::Status Close();
  // The error of the read that ended the stream, if any.
  std::optional<base::Error> Err() const { return err; }

  std::pair<size_t, bool> Stream(std::span<Frame> samples) override;

 private:
  Frame convertBufferIntoSamples(size_t bufferPos) const;

  std::unique_ptr<portaudioStream> stream;
  std::vector<std::vector<float>> buffer;
  size_t pos = bufferSize;
  std::optional<base::Error> err;
};

struct OpenedStream {
  std::shared_ptr<Streamer> s;
  Format format;
};

// A streamer over a new capture stream (open, not started) and its audio format, precision 3.
// Channel counts other than 1 and 2 give invalidAmountOfInputChannelsError without opening.
base::Result<OpenedStream> OpenDefaultStream(int sampleRate, int inputChannels);
base::Result<OpenedStream> OpenDefaultStream(int sampleRate, int inputChannels,
                                             const StreamOpener& open);

// Captures the default input device at 44100 Hz mono until `recording` is sent, and returns
// the finished WAV file. When the stream cannot be opened, returns that error without
// listening on `recording`. Otherwise a companion thread takes the signal, stops the stream,
// and closes it once the encoder has returned; RecordWav does not wait for that thread.
base::Result<std::shared_ptr<SeekableBuffer>> RecordWav(base::StopSignal& recording);
base::Result<std::shared_ptr<SeekableBuffer>> RecordWav(base::StopSignal& recording,
                                                        const StreamOpener& open);

class WavTarget;
// The same capture, encoded into `into` as it is read (the streamed upload reads it from
// there while the recording runs).
base::Status RecordWav(base::StopSignal& recording, WavTarget& into,
                       const StreamOpener& open = OpenPortAudioInput);

}  // namespace quendle::microphone
