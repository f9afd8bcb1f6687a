#include "app/microphone/seekable_buffer.h"

#include <algorithm>
#include <cstring>

namespace quendle::microphone {

base::Result<int64_t> SeekableBuffer::Seek(int64_t offset, int whence) {
  int64_t base;
  switch (whence) {
    case kSeekStart: base = 0; break;
    case kSeekCurrent: base = pos_; break;
    case kSeekEnd: base = static_cast<int64_t>(content_.size()); break;
    default: return base::Fail("seek: invalid whence");
  }
  const int64_t next = base + offset;
  if (next < 0) return base::Fail("seek: negative position");
  pos_ = next;
  return pos_;
}

size_t SeekableBuffer::Write(std::span<const uint8_t> p) {
  const size_t start = static_cast<size_t>(pos_);
  if (start + p.size() > content_.size()) content_.resize(start + p.size());
  if (!p.empty()) std::memcpy(content_.data() + start, p.data(), p.size());
  pos_ += static_cast<int64_t>(p.size());
  return p.size();
}

base::Result<size_t> SeekableBuffer::Read(std::span<uint8_t> p) {
  if (pos_ >= static_cast<int64_t>(content_.size())) return base::Fail(ErrEOF);
  const size_t start = static_cast<size_t>(pos_);
  const size_t n = std::min(p.size(), content_.size() - start);
  if (n > 0) std::memcpy(p.data(), content_.data() + start, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

base::Result<size_t> SeekableBuffer::WriteTo(const ByteSink& sink) const {
  return sink(std::span<const uint8_t>(content_));
}

}  // namespace quendle::microphone
