// Ctrl+C and Ctrl+Break sent to the process's console reach the installed handler, on a
// thread other than the one the system calls the control routine on.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "test_window_win32.h"
#include "toolkit/console_interrupt.h"

namespace quendle::toolkit {
namespace {

// What the handlers saw, shared with the watcher thread that calls them. Held by shared
// pointers: a handler may still be returning after the test has seen its effect.
struct Calls {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<char> byHandler;  // 'a' or 'b': which handler was called, in order

  void Record(char which) {
    {
      std::lock_guard<std::mutex> hold(lock);
      byHandler.push_back(which);
    }
    changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(5),
                            [&] { return byHandler.size() >= count; });
  }
};

// A console of the test's own: a Ctrl+C sent to a console shared with the test runner would
// reach the runner too. Ctrl+C may also have been turned off for us by whoever started us.
void UsePrivateConsoleWithCtrlC() {
  static const bool allocated = [] {
    ::FreeConsole();
    return ::AllocConsole() != FALSE;
  }();
  ASSERT_TRUE(allocated) << "AllocConsole failed";
  ::SetConsoleCtrlHandler(nullptr, FALSE);
}

TEST(ConsoleInterrupt, CtrlCAndCtrlBreakCallTheCurrentHandlerOncePerRequest) {
  UsePrivateConsoleWithCtrlC();
  auto calls = std::make_shared<Calls>();
  OnConsoleInterrupt([calls] { calls->Record('a'); });
  std::vector<char> expected;

  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  expected.push_back('a');
  ASSERT_TRUE(calls->WaitFor(expected.size())) << "Ctrl+C never reached the handler";

  if (::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    expected.push_back('a');
    ASSERT_TRUE(calls->WaitFor(expected.size())) << "Ctrl+Break never reached the handler";
  } else {
    // Wine 8 cannot send Ctrl+Break to process group 0 (ERROR_INVALID_HANDLE); Windows can.
    EXPECT_TRUE(windows_test::RunningUnderWine()) << ::GetLastError();
  }

  // A later installation replaces the handler.
  OnConsoleInterrupt([calls] { calls->Record('b'); });
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  expected.push_back('b');
  ASSERT_TRUE(calls->WaitFor(expected.size()));

  // No stray extra call arrives late.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard<std::mutex> hold(calls->lock);
  EXPECT_EQ(calls->byHandler, expected);
}

TEST(ConsoleInterrupt, RequestArrivingWhileTheHandlerRunsIsNotLost) {
  UsePrivateConsoleWithCtrlC();
  auto calls = std::make_shared<Calls>();
  OnConsoleInterrupt([calls] {
    // Still busy with the first request when the second one comes in.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    calls->Record('s');
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_TRUE(calls->WaitFor(2));
  // The two requests ran one after the other on the watcher, not side by side.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
}

}  // namespace
}  // namespace quendle::toolkit
