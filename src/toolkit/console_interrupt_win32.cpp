// Ctrl+C, Ctrl+Break and closing the console window become calls of the handler on a watcher
// thread of our own. The system's control routine only counts the request and wakes the
// watcher, so the console's handler thread is never held up by the program's work.
//
// Closing the console is different: Windows ends the process as soon as the control routine
// returns from CTRL_CLOSE_EVENT. The routine therefore stays in there for up to
// kCloseGracePeriod, which gives the program time to run its shutdown (quit the event loop,
// write the settings) and leave main; the process then ends with the exit status main
// returns, which also ends the wait. Windows itself allows about five seconds.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "toolkit/console_interrupt.h"

namespace quendle::toolkit {
namespace {

constexpr auto kCloseGracePeriod = std::chrono::seconds(5);

// What the control routine hands to the watcher. Never destroyed: the watcher and the
// routine may still be waiting on it while the process runs its exit-time destructors.
struct Requests {
  std::mutex lock;  // guards handler and pending
  std::condition_variable arrived;
  std::function<void()> handler;
  uint64_t pending = 0;
};
Requests& TheRequests() {
  static Requests& requests = *new Requests;
  return requests;
}

void Watch() {
  Requests& requests = TheRequests();
  std::unique_lock<std::mutex> hold(requests.lock);
  for (;;) {
    requests.arrived.wait(hold, [&requests] { return requests.pending > 0; });
    --requests.pending;
    std::function<void()> handler = requests.handler;
    hold.unlock();
    if (handler) handler();
    hold.lock();
  }
}

BOOL WINAPI ControlRoutine(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      // Log-off and shutdown go to the next routine (the system default).
      return FALSE;
  }
  Requests& requests = TheRequests();
  {
    std::lock_guard<std::mutex> hold(requests.lock);
    ++requests.pending;
  }
  requests.arrived.notify_one();
  if (event == CTRL_CLOSE_EVENT) {
    // Returning would end the process at once; the normal exit ends it sooner.
    std::this_thread::sleep_for(kCloseGracePeriod);
  }
  // Handled: the default routine, which ends the process at once, does not run.
  return TRUE;
}

}  // namespace

void OnConsoleInterrupt(std::function<void()> handler) {
  Requests& requests = TheRequests();
  {
    std::lock_guard<std::mutex> hold(requests.lock);
    requests.handler = std::move(handler);
  }
  static std::once_flag installed;
  std::call_once(installed, [] {
    std::thread(Watch).detach();
    ::SetConsoleCtrlHandler(ControlRoutine, TRUE);
  });
}

}  // namespace quendle::toolkit
