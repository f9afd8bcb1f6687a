#include "app/microphone/microphone.h"

#include <algorithm>

namespace quendle::microphone {

Streamer::Streamer(std::vector<std::vector<float>> buffer, std::unique_ptr<portaudioStream> stream)
    : stream(std::move(stream)), buffer(std::move(buffer)) {}

base::Status Streamer::Start() { return stream->Start(); }
base::Status Streamer::Stop() { return stream->Stop(); }
base::Status Streamer::Close() { return stream->Close(); }

Frame Streamer::convertBufferIntoSamples(size_t bufferPos) const {
  const double left = buffer[0][bufferPos];
  const double right = buffer.size() > 1 ? buffer[1][bufferPos] : left;
  return Frame{left, right};
}

std::pair<size_t, bool> Streamer::Stream(std::span<Frame> samples) {
  if (err) return {0, false};
  const size_t wanted = samples.size();
  size_t n = std::min(wanted, static_cast<size_t>(bufferSize) - pos);
  for (size_t k = 0; k < n; ++k) samples[k] = convertBufferIntoSamples(pos + k);
  if (n == wanted) {
    pos += n;
    return {wanted, true};
  }
  size_t m = 0;
  while (n < wanted) {
    if (auto read = stream->Read(); !read) {
      // The frames copied earlier in this pull are dropped: the caller gets none of them.
      err = read.error();
      return {0, false};
    }
    m = std::min(wanted - n, static_cast<size_t>(bufferSize));
    for (size_t k = 0; k < m; ++k) samples[n + k] = convertBufferIntoSamples(k);
    n += m;
  }
  pos = m;
  return {wanted, true};
}

}  // namespace quendle::microphone
