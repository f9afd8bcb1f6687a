#include "app/live_recording.h"

#include <algorithm>
#include <cstring>

namespace quendle::app {

base::Result<size_t> LiveRecording::Write(std::span<const uint8_t> p) {
  size_t written = 0;
  {
    std::lock_guard hold(bufferMutex_);
    written = buffer_.Write(p);
  }
  changed_.notify_all();
  return written;
}

base::Result<int64_t> LiveRecording::Seek(int64_t offset, int whence) {
  std::lock_guard hold(bufferMutex_);
  return buffer_.Seek(offset, whence);
}

void LiveRecording::End() {
  {
    std::lock_guard hold(bufferMutex_);
    if (!endedAt_) endedAt_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

void LiveRecording::Abandon() {
  {
    std::lock_guard hold(bufferMutex_);
    abandoned_ = true;
    if (!endedAt_) endedAt_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

base::Result<size_t> LiveRecording::WaitReadAt(uint64_t offset, std::span<uint8_t> out) {
  std::unique_lock hold(bufferMutex_);
  changed_.wait(hold, [&] { return abandoned_ || endedAt_ || buffer_.Len() > offset; });
  if (abandoned_) return base::Fail("the recording was abandoned");
  const std::span<const uint8_t> bytes = buffer_.Bytes();
  if (offset >= bytes.size()) return 0;
  const size_t n = std::min<size_t>(out.size(), bytes.size() - static_cast<size_t>(offset));
  std::memcpy(out.data(), bytes.data() + offset, n);
  return n;
}

std::optional<std::chrono::steady_clock::time_point> LiveRecording::EndedAt() const {
  std::lock_guard hold(bufferMutex_);
  return endedAt_;
}

bool LiveRecording::Abandoned() const {
  std::lock_guard hold(bufferMutex_);
  return abandoned_;
}

}  // namespace quendle::app
