// A bounded first-in first-out channel for exactly one producer thread and one consumer thread.
// Send waits while the channel is full, Receive while it is empty. Neither locks: a send is a
// slot write and two atomic operations, and it wakes the consumer only when it sleeps, which
// matters because the keyboard hook sends from inside the desktop's key path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quendle::base {

template <class T>
class SpscChannel {
 public:
  explicit SpscChannel(size_t capacity) : slots_(capacity), capacity_(capacity) {}
  SpscChannel(const SpscChannel&) = delete;
  SpscChannel& operator=(const SpscChannel&) = delete;

  // Producer only. Waits while `capacity` values are queued.
  void Send(const T& value) {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    for (;;) {
      uint64_t head = head_.load(std::memory_order_acquire);
      if (tail - head < capacity_) break;
      head_.wait(head, std::memory_order_acquire);
    }
    slots_[tail % capacity_] = value;
    tail_.store(tail + 1, std::memory_order_release);
    tail_.notify_one();
  }

  // Consumer only. Waits while the channel is empty.
  T Receive() {
    uint64_t head = head_.load(std::memory_order_relaxed);
    while (tail_.load(std::memory_order_acquire) == head) {
      tail_.wait(head, std::memory_order_acquire);
    }
    T value = slots_[head % capacity_];
    head_.store(head + 1, std::memory_order_release);
    head_.notify_one();
    return value;
  }

  // Consumer only. Takes a value when one is queued, without waiting.
  bool TryReceive(T& out) {
    uint64_t head = head_.load(std::memory_order_relaxed);
    if (tail_.load(std::memory_order_acquire) == head) return false;
    out = slots_[head % capacity_];
    head_.store(head + 1, std::memory_order_release);
    head_.notify_one();
    return true;
  }

  size_t Size() const {
    return static_cast<size_t>(tail_.load(std::memory_order_acquire) -
                               head_.load(std::memory_order_acquire));
  }
  size_t Capacity() const { return capacity_; }

 private:
  std::vector<T> slots_;
  const size_t capacity_;
  alignas(64) std::atomic<uint64_t> head_{0};  // next slot to read; written by the consumer
  alignas(64) std::atomic<uint64_t> tail_{0};  // next slot to write; written by the producer
};

}  // namespace quendle::base
