#include "app/microphone/wav_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quendle::microphone {
namespace {

void PutLE(uint8_t* at, uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) at[b] = static_cast<uint8_t>(value >> (8 * b));
}

base::Status WavError(const base::Error& cause) { return base::Wrapped("wav", cause); }

// Scales x in [-1, 1] to the largest positive value of `precision` bytes, truncating toward
// zero, as the two's complement of that width.
uint32_t ScaleSample(double x, int precision) {
  const double top = static_cast<double>((uint32_t{1} << (8 * precision - 1)) - 1);
  const uint32_t mask = precision == 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * precision)) - 1;
  if (x >= 0) return static_cast<uint32_t>(std::trunc(top * x)) & mask;
  return (mask + 1 - static_cast<uint32_t>(std::trunc(top * -x))) & mask;
}

}  // namespace

std::array<uint8_t, kWavHeaderSize> WavHeader(const Format& format, int32_t dataSize) {
  std::array<uint8_t, kWavHeaderSize> h{};
  const uint32_t channels = static_cast<uint32_t>(format.NumChannels);
  const uint32_t precision = static_cast<uint32_t>(format.Precision);
  const uint32_t rate = static_cast<uint32_t>(format.SampleRate);
  const uint32_t data = static_cast<uint32_t>(dataSize);
  std::memcpy(&h[0], "RIFF", 4);
  PutLE(&h[4], dataSize < 0 ? data : 36u + data, 4);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  PutLE(&h[16], 16, 4);
  PutLE(&h[20], 1, 2);
  PutLE(&h[22], channels, 2);
  PutLE(&h[24], rate, 4);
  PutLE(&h[28], rate * channels * precision, 4);
  PutLE(&h[32], channels * precision, 2);
  PutLE(&h[34], 8 * precision, 2);
  std::memcpy(&h[36], "data", 4);
  PutLE(&h[40], data, 4);
  return h;
}

void EncodeSample(const Frame& frame, int precision, uint8_t* out) {
  double x = (frame.Left + frame.Right) * 0.5;
  if (std::isnan(x)) x = 0;  // a NaN has no integer value; treat it as silence
  x = std::clamp(x, -1.0, 1.0);
  if (precision == 1) {
    // 8-bit WAV samples are unsigned, centred on 128.
    PutLE(out, static_cast<uint32_t>(128 + static_cast<int>(std::trunc(127 * x))), 1);
  } else {
    PutLE(out, ScaleSample(x, precision), precision);
  }
}

base::Status EncodeWav(WavTarget& target, FrameSource& source, const Format& format) {
  if (format.NumChannels < 1) {
    return WavError(base::Error("invalid number of channels (less than 1)"));
  }
  if (format.Precision < 1 || format.Precision > 3) {
    return WavError(base::Error("unsupported precision, 1, 2 or 3 is supported"));
  }
  const auto provisional = WavHeader(format, -1);
  if (auto w = target.Write(provisional); !w) return WavError(w.error());

  const size_t precision = static_cast<size_t>(format.Precision);
  const size_t frameBytes = precision * static_cast<size_t>(format.NumChannels);
  std::vector<Frame> frames(bufferSize);
  std::vector<uint8_t> staged(frames.size() * frameBytes);
  uint64_t dataSize = 0;
  for (;;) {
    auto [n, more] = source.Stream(frames);
    if (!more) break;
    uint8_t* out = staged.data();
    for (size_t k = 0; k < n; ++k) {
      const Frame& f = frames[k];
      if (format.NumChannels == 1) {
        EncodeSample(f, format.Precision, out);
        out += precision;
        continue;
      }
      // Several channels: left in the first, right in the others.
      for (int c = 0; c < format.NumChannels; ++c, out += precision) {
        const double v = c == 0 ? f.Left : f.Right;
        EncodeSample(Frame{v, v}, format.Precision, out);
      }
    }
    const std::span<const uint8_t> block(staged.data(), n * frameBytes);
    if (auto w = target.Write(block); !w) return WavError(w.error());
    dataSize += block.size();
  }

  const auto final = WavHeader(format, static_cast<int32_t>(static_cast<uint32_t>(dataSize)));
  if (auto s = target.Seek(0, SeekableBuffer::kSeekStart); !s) return WavError(s.error());
  if (auto w = target.Write(final); !w) return WavError(w.error());
  if (auto s = target.Seek(0, SeekableBuffer::kSeekEnd); !s) return WavError(s.error());
  return {};
}

}  // namespace quendle::microphone
