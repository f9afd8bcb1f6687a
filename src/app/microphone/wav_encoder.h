// Our WAV encoder: integer PCM, pulled from a frame source 512 frames at a time, written to a
// seekable target. The header carries -1 in both size fields while the audio runs and the true
// sizes once the source reports its end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <span>

#include "app/microphone/microphone.h"
#include "app/microphone/seekable_buffer.h"
#include "base/error.h"

namespace quendle::microphone {

inline constexpr size_t kWavHeaderSize = 44;

class WavTarget {
 public:
  virtual ~WavTarget() = default;
  virtual base::Result<size_t> Write(std::span<const uint8_t> p) = 0;
  virtual base::Result<int64_t> Seek(int64_t offset, int whence) = 0;
};

// A SeekableBuffer as the encoder's target.
class BufferTarget : public WavTarget {
 public:
  explicit BufferTarget(SeekableBuffer& buffer) : buffer_(buffer) {}
  base::Result<size_t> Write(std::span<const uint8_t> p) override { return buffer_.Write(p); }
  base::Result<int64_t> Seek(int64_t offset, int whence) override {
    return buffer_.Seek(offset, whence);
  }

 private:
  SeekableBuffer& buffer_;
};

// Encodes until `source` reports no more audio. Errors are prefixed "wav: ".
base::Status EncodeWav(WavTarget& target, FrameSource& source, const Format& format);

// The 44-byte header for `dataSize` sample bytes (-1 while unknown).
std::array<uint8_t, kWavHeaderSize> WavHeader(const Format& format, int32_t dataSize);

// Writes one frame as `precision` little-endian bytes at `out`: the mean of left and right, clamped
// to [-1, 1] and scaled with truncation toward zero (NaN counts as silence).
void EncodeSample(const Frame& frame, int precision, uint8_t* out);

}  // namespace quendle::microphone
