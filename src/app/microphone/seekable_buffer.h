// A growable in-memory byte buffer with a position, so that the WAV encoder can go back and
// rewrite the header once the sizes are known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"

namespace quendle::microphone {

// End of data for Read.
inline const base::Error ErrEOF{"EOF"};

// Receives the whole content in one call; returns the number of bytes it took.
using ByteSink = std::function<base::Result<size_t>(std::span<const uint8_t>)>;

class SeekableBuffer {
 public:
  static constexpr int kSeekStart = 0;
  static constexpr int kSeekCurrent = 1;
  static constexpr int kSeekEnd = 2;

  SeekableBuffer() = default;

  // whence 0: from the start, 1: from the position, 2: from the end. A bad whence gives
  // "seek: invalid whence", a position below 0 gives "seek: negative position"; either way the
  // position is unchanged.
  base::Result<int64_t> Seek(int64_t offset, int whence);
  // Writes p at the position, replacing what is there and growing the content as needed (a gap
  // before the position is zero-filled). Returns p's length.
  size_t Write(std::span<const uint8_t> p);
  // Copies from the position; at or past the end returns ErrEOF.
  base::Result<size_t> Read(std::span<uint8_t> p);
  // Hands the whole content, from its first byte, to `sink` in one call.
  base::Result<size_t> WriteTo(const ByteSink& sink) const;

  size_t Len() const { return content_.size(); }
  int64_t Position() const { return pos_; }
  std::span<const uint8_t> Bytes() const { return content_; }

 private:
  std::vector<uint8_t> content_;
  int64_t pos_ = 0;
};

inline std::shared_ptr<SeekableBuffer> NewSeekableBuffer() {
  return std::make_shared<SeekableBuffer>();
}

}  // namespace quendle::microphone
