// Taking values from a channel without blocking, for tests and benchmarks that watch a queue
// from the consumer's side. A channel has one consumer, so once its size is above zero the
// next Receive does not wait.
#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include "base/channel.h"

namespace quendle::support {

// The next queued value, or none when the channel is empty.
template <class T>
std::optional<T> TakeQueued(base::SpscChannel<T>& chan) {
  if (chan.Size() == 0) return std::nullopt;
  return chan.Receive();
}

// The next value, waiting up to `limit` for one to be queued.
template <class T>
std::optional<T> TakeWithin(base::SpscChannel<T>& chan, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto value = TakeQueued(chan)) return value;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Empties the channel.
template <class T>
void DrainQueued(base::SpscChannel<T>& chan) {
  while (TakeQueued(chan)) {
  }
}

}  // namespace quendle::support
