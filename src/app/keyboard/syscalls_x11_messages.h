// Thread message queues on X11: just enough for PostThreadMessageW(thread, WM_QUIT) to end that
// thread's GetMessageW, which waits in poll() on the queue's wake pipe. X11 files only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace quendle::keyboard::x11 {

class ThreadQueue {
 public:
  ThreadQueue();
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  bool ok() const { return readFd_ >= 0; }
  int wakeFd() const { return readFd_; }
  void PostQuit();
  // Takes one posted quit, if any, and empties the wake pipe.
  bool TakeQuit();

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
  std::atomic<uint32_t> quits_{0};
};

// The queue of a thread, made on first use from either side (a quit may be posted before the
// thread first waits).
std::shared_ptr<ThreadQueue> QueueOf(uint32_t threadId);
uint32_t CurrentThreadId();

}  // namespace quendle::keyboard::x11
