// Runs a hook thread for a test: `body` installs a hook and pumps its message loop; Stop (or
// the destructor) posts WM_QUIT to that thread and joins it. Uses the keyboard seam only.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "app/keyboard/syscalls.h"

namespace quendle::windows_test {

class HookThread {
 public:
  template <class Body>
  explicit HookThread(Body body)
      : thread_([this, body = std::move(body)]() mutable {
          threadId_ = keyboard::syscalls::GetCurrentThreadId();
          body();
          finished_ = true;
        }) {}
  ~HookThread() { Stop(); }
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;

  // A post fails while the thread has no message queue yet, so it is repeated until it is
  // taken or the thread has ended by itself.
  void Stop() {
    if (!thread_.joinable()) return;
    while (!finished_) {
      uint32_t id = threadId_;
      if (id != 0 &&
          keyboard::syscalls::PostThreadMessageW(id, keyboard::syscalls::WM_QUIT, 0, 0)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }

 private:
  std::atomic<uint32_t> threadId_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;  // last: starts after the fields it uses exist
};

}  // namespace quendle::windows_test
