// Timing program (not a test): what the keyboard hook costs per event on user32, under Wine or
// Windows. Prints medians; asserts nothing, since the machine may be busy.
//   1. keyboardCallback called directly (queue push plus the real CallNextHookEx), and its two
//      parts alone;
//   2. keyboardCallback as the system calls it, timed inside the hook procedure;
//   3. SendInput to the event taken from InputChan, for one injected key.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/keyboard/listener.h"
#include "app/keyboard/syscalls.h"
#include "hook_thread.h"
#include "support/channel_take.h"

namespace {

namespace sys = quendle::keyboard::syscalls;
using quendle::keyboard::Input;
using quendle::keyboard::InputChan;
using Clock = std::chrono::steady_clock;

constexpr int kInjected = 2000;

// Durations of keyboardCallback as called by the system; written only on the hook thread,
// read after that thread has been joined.
std::vector<double> inHookNs;

sys::LRESULT TimedCallback(int32_t nCode, sys::WPARAM wParam, sys::LPARAM lParam) {
  const auto start = Clock::now();
  sys::LRESULT result = quendle::keyboard::keyboardCallback(nCode, wParam, lParam);
  if (inHookNs.size() < inHookNs.capacity()) {
    inHookNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Percentile90(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() * 9 / 10];
}

void Drain() { quendle::support::DrainQueued(InputChan()); }

// Median and p90 of the per-call time of `call`, over batches of calls; the queue is emptied
// between batches, outside the timed part.
template <class Call>
void TimeBatches(const char* what, Call call) {
  constexpr int kBatch = 1000, kBatches = 200;
  std::vector<double> perCallNs;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) call();
    perCallNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                        kBatch);
    Drain();
  }
  std::printf("%s: median %.0f ns per event, p90 %.0f ns (%d x %d calls)\n", what,
              Median(perCallNs), Percentile90(perCallNs), kBatches, kBatch);
}

void DirectCalls() {
  sys::KBDLLHOOKSTRUCT info{65, 30, 0, 0, 0};
  const auto lParam = reinterpret_cast<sys::LPARAM>(&info);
  TimeBatches("direct keyboardCallback", [&] {
    quendle::keyboard::keyboardCallback(0, sys::WM_KEYDOWN, lParam);
  });
  TimeBatches("  of which InputChan push", [] { InputChan().Send(Input{65, sys::WM_KEYDOWN}); });
  TimeBatches("  of which CallNextHookEx", [&] {
    sys::CallNextHookEx(0, 0, sys::WM_KEYDOWN, lParam);
  });
}

void ThroughTheSystem() {
  inHookNs.reserve(kInjected * 2);
  std::atomic<bool> installed{false};
  std::atomic<sys::HHOOK> hook{0};
  quendle::windows_test::HookThread hookThread([&] {
    hook = sys::SetWindowsHookExW(sys::WH_KEYBOARD_LL, &TimedCallback, 0, 0);
    installed = true;
    sys::MSG msg{};
    while (sys::GetMessageW(&msg, 0, 0, 0) > 0) {
    }
    sys::UnhookWindowsHookEx(hook);
  });
  while (!installed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (hook == 0) {
    std::printf("the hook was refused; no system figures\n");
    return;
  }

  std::vector<double> roundTripUs;
  sys::INPUT input{};
  input.type = sys::INPUT_KEYBOARD;
  input.ki.wVk = 0x87;  // F24
  for (int i = 0; i < kInjected; ++i) {
    input.ki.dwFlags = (i % 2 == 0) ? 0 : sys::KEYEVENTF_KEYUP;
    const auto start = Clock::now();
    sys::SendInput(1, &input, static_cast<int32_t>(sizeof input));
    bool received = false;
    while (!(received = quendle::support::TakeQueued(InputChan()).has_value()) &&
           Clock::now() - start < std::chrono::seconds(2)) {
    }
    if (received) {
      roundTripUs.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  hookThread.Stop();
  std::printf("keyboardCallback called by the system: median %.0f ns per event, p90 %.0f ns (%zu events)\n",
              Median(inHookNs), Percentile90(inHookNs), inHookNs.size());
  std::printf("SendInput to InputChan: median %.1f us, p90 %.1f us (%zu of %d keys arrived)\n",
              Median(roundTripUs), Percentile90(roundTripUs), roundTripUs.size(), kInjected);
}

}  // namespace

int main() {
  DirectCalls();
  ThroughTheSystem();
  return 0;
}
