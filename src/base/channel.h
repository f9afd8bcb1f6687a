// A bounded first-in first-out channel for exactly one producer thread and one consumer thread.
// Send waits while the channel is full, Receive while it is empty. The fast path takes no lock:
// a send is a slot write and a few atomic operations. The lock and condition variable are only
// touched when the other side sleeps, which matters because the keyboard hook sends from inside
// the desktop's key path.
//
// Sleeping side and waking side meet through a "waiting" flag: the sleeper sets it, then checks
// the position under the lock; the waker moves the position, then reads the flag. All four are
// sequentially consistent, so either the sleeper sees the new position or the waker sees the
// flag and notifies under the lock. (std::atomic::wait is not used: GCC 12's version loses
// wake-ups on platforms without futexes, such as mingw-w64.)
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_seq_cst) >= capacity_) {
      std::unique_lock<std::mutex> hold(sleepLock_);
      producerWaiting_.store(true, std::memory_order_seq_cst);
      spaceFreed_.wait(hold, [&] {
        return tail - head_.load(std::memory_order_seq_cst) < capacity_;
      });
      producerWaiting_.store(false, std::memory_order_relaxed);
    }
    slots_[tail % capacity_] = value;
    tail_.store(tail + 1, std::memory_order_seq_cst);
    if (consumerWaiting_.load(std::memory_order_seq_cst)) {
      std::lock_guard<std::mutex> hold(sleepLock_);
      valueQueued_.notify_one();
    }
  }

  // Consumer only. Waits while the channel is empty.
  T Receive() {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (tail_.load(std::memory_order_seq_cst) == head) {
      std::unique_lock<std::mutex> hold(sleepLock_);
      consumerWaiting_.store(true, std::memory_order_seq_cst);
      valueQueued_.wait(hold, [&] { return tail_.load(std::memory_order_seq_cst) != head; });
      consumerWaiting_.store(false, std::memory_order_relaxed);
    }
    T value = slots_[head % capacity_];
    Release(head);
    return value;
  }

  // The number of values queued. Seen from the consumer's thread, a size above zero means the
  // next Receive does not wait.
  size_t Size() const {
    return static_cast<size_t>(tail_.load(std::memory_order_acquire) -
                               head_.load(std::memory_order_acquire));
  }

 private:
  void Release(uint64_t head) {
    head_.store(head + 1, std::memory_order_seq_cst);
    if (producerWaiting_.load(std::memory_order_seq_cst)) {
      std::lock_guard<std::mutex> hold(sleepLock_);
      spaceFreed_.notify_one();
    }
  }

  std::vector<T> slots_;
  const size_t capacity_;
  alignas(64) std::atomic<uint64_t> head_{0};  // next slot to read; written by the consumer
  alignas(64) std::atomic<uint64_t> tail_{0};  // next slot to write; written by the producer
  alignas(64) std::atomic<bool> consumerWaiting_{false};
  std::atomic<bool> producerWaiting_{false};
  std::mutex sleepLock_;
  std::condition_variable valueQueued_;
  std::condition_variable spaceFreed_;
};

}  // namespace quendle::base
