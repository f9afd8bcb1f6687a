// Long pauses wait on a waitable timer made with CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// (Windows 10 1803 and later); where the system refuses that flag, on an ordinary timer with
// the system's timer resolution raised to 1 ms for the length of the typing (timeBeginPeriod).
// A timer may still wake up to a millisecond late (Wine's always do), so it covers a pause
// only up to its last millisecond; the rest, and a pause shorter than that (0.2 ms per typed
// character), passes yielding the processor until the monotonic clock reaches the end. That
// costs at most a millisecond of processor time per pause and keeps every pause exact.
#include <windows.h>
#include <timeapi.h>

#include "app/keyboard/pause.h"

// The SDK has it since Windows 10 1803; mingw-w64 10's headers do not yet.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace quendle::keyboard {
namespace {

constexpr auto kTimerSlack = std::chrono::milliseconds(1);

}  // namespace

struct TypingPauses::Timer {
  HANDLE handle = nullptr;
  bool raisedResolution = false;
};

TypingPauses::TypingPauses() : timer_(std::make_unique<Timer>()) {
  constexpr DWORD kAccess = TIMER_MODIFY_STATE | SYNCHRONIZE;
  timer_->handle = ::CreateWaitableTimerExW(nullptr, nullptr,
                                            CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, kAccess);
  if (timer_->handle == nullptr) {
    timer_->raisedResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    timer_->handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, kAccess);
  }
}

TypingPauses::~TypingPauses() {
  if (timer_->handle != nullptr) ::CloseHandle(timer_->handle);
  if (timer_->raisedResolution) ::timeEndPeriod(1);
}

void TypingPauses::AtLeast(std::chrono::nanoseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + pause;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    const auto onTimer = deadline - now - kTimerSlack;
    if (onTimer.count() > 0 && timer_->handle != nullptr) {
      // In 100 ns units; a negative due time is relative to now.
      LARGE_INTEGER due;
      due.QuadPart = -static_cast<LONGLONG>(onTimer.count() / 100);
      if (::SetWaitableTimer(timer_->handle, &due, 0, nullptr, nullptr, FALSE) &&
          ::WaitForSingleObject(timer_->handle, INFINITE) == WAIT_OBJECT_0) {
        continue;
      }
    }
    ::SwitchToThread();
  }
}

}  // namespace quendle::keyboard
