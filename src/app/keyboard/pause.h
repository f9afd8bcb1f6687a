// The pauses between typed keys, as long as asked and not much longer. std::this_thread::
// sleep_for sleeps at least one scheduler tick on Windows (1 to 15.6 ms), which would stretch
// a 0.2 ms pause per character up to 78 times. One implementation per system, chosen by CMake:
// pause_win32.cpp (a high-resolution waitable timer), pause_posix.cpp (sleep_for, which is
// precise there).
#pragma once

#include <chrono>
#include <memory>

namespace quendle::keyboard {

// Holds what precise pauses need (on Windows a timer, or a raised timer resolution) for the
// length of one typing. Used by one thread.
class TypingPauses {
 public:
  TypingPauses();
  ~TypingPauses();
  TypingPauses(const TypingPauses&) = delete;
  TypingPauses& operator=(const TypingPauses&) = delete;

  // Returns once `pause` has passed on the monotonic clock, never earlier.
  void AtLeast(std::chrono::nanoseconds pause);

 private:
  struct Timer;
  std::unique_ptr<Timer> timer_;
};

}  // namespace quendle::keyboard
