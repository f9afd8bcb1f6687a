// Test support for the Windows tests: a real top-level window with a given title, run by a
// message loop on a thread of its own, and a way to tell whether the tests run under Wine.
// No Windows header here, so tests that include the keyboard headers can use it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace quendle::windows_test {

class TestWindow {
 public:
  // Creates and shows the window on its own thread; returns once it exists.
  explicit TestWindow(const std::u16string& title);
  ~TestWindow();  // closes the window and ends its thread
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  uintptr_t Handle() const { return handle_; }
  // Asks the system to put the window in front with the keyboard focus and waits up to
  // `timeoutMs` until it is the foreground window. False when it never became one.
  bool BringToFront(int timeoutMs = 3000);

  // The characters (WM_CHAR units) the window has received so far.
  std::u16string TypedText() const;
  // What a chat box would show: the characters, with a line feed for each press of the Enter
  // key (scan code 28, as WM_KEYDOWN) in place of its carriage return, which Wine does not
  // send for a scan-code Enter.
  std::u16string Transcript() const;
  // Called on the window's thread.
  void AddTyped(char16_t unit);
  void AddEnterPress();

 private:
  mutable std::mutex typedLock_;  // guards typed_ and transcript_, written by the window's thread
  std::u16string typed_;
  std::u16string transcript_;
  std::thread thread_;
  uintptr_t handle_ = 0;
};

// True when the process runs under Wine rather than on Windows.
bool RunningUnderWine();

// The processor time (user and kernel) the calling thread has used so far, in milliseconds.
double ThreadCpuMilliseconds();

}  // namespace quendle::windows_test
