#include "app/keyboard/syscalls_x11_messages.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "app/keyboard/syscalls.h"

namespace quendle::keyboard::x11 {

ThreadQueue::ThreadQueue() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    readFd_ = fds[0];
    writeFd_ = fds[1];
  }
}

ThreadQueue::~ThreadQueue() {
  if (readFd_ >= 0) close(readFd_);
  if (writeFd_ >= 0) close(writeFd_);
}

void ThreadQueue::PostQuit() {
  quits_.fetch_add(1, std::memory_order_release);
  const char byte = 1;
  // A full pipe already wakes the reader; nothing is lost when this write fails.
  [[maybe_unused]] ssize_t n = write(writeFd_, &byte, 1);
}

bool ThreadQueue::TakeQuit() {
  char buf[64];
  while (read(readFd_, buf, sizeof buf) > 0) {
  }
  uint32_t q = quits_.load(std::memory_order_acquire);
  while (q > 0 && !quits_.compare_exchange_weak(q, q - 1, std::memory_order_acq_rel)) {
  }
  return q > 0;
}

std::shared_ptr<ThreadQueue> QueueOf(uint32_t threadId) {
  static std::mutex mu;  // guards queues
  static std::map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
  std::lock_guard lock(mu);
  auto& q = queues[threadId];
  if (q == nullptr) q = std::make_shared<ThreadQueue>();
  return q;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace quendle::keyboard::x11

namespace quendle::keyboard::syscalls {

uint32_t GetCurrentThreadId() { return x11::CurrentThreadId(); }

bool PostThreadMessageW(uint32_t threadId, uint32_t msg, WPARAM, LPARAM) {
  if (msg != WM_QUIT) return false;  // the loop only ever needs to be ended
  auto q = x11::QueueOf(threadId);
  if (!q->ok()) return false;
  q->PostQuit();
  return true;
}

}  // namespace quendle::keyboard::syscalls
