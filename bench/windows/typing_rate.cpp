// Timing program (not a test): how fast chat typing goes on user32, under Wine or Windows.
// Types a message into a real window with SendMessage and prints, per run, the time the call
// took, the characters per second it gives and the processor time the typing thread used;
// then the medians. Each character is followed by a 0.2 ms pause, so the ideal is about 5,000
// characters per second; a pause that sleeps a whole scheduler tick instead brings it down to
// 64-1,000. Asserts nothing: the machine may be busy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/keyboard/mimic.h"
#include "test_window_win32.h"

namespace {

using Clock = std::chrono::steady_clock;
using quendle::windows_test::TestWindow;

constexpr int kRuns = 5;
constexpr size_t kLength = 400;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  TestWindow window(u"Typing rate");
  if (!window.BringToFront()) {
    std::fprintf(stderr, "typing_rate: the window did not come to the front\n");
    return 1;
  }
  const std::string text(kLength, 'a');
  std::vector<double> rates, cpu;
  for (int run = 1; run <= kRuns; ++run) {
    const size_t before = window.TypedText().size();
    const double cpuBefore = quendle::windows_test::ThreadCpuMilliseconds();
    const auto start = Clock::now();
    quendle::keyboard::SendMessage(text);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu.push_back(quendle::windows_test::ThreadCpuMilliseconds() - cpuBefore);
    // Enter arrives as a carriage return; wait (up to 10 s) for the window to have all of it.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (window.TypedText().size() < before + kLength + 2 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t received = window.TypedText().size() - before;
    const double rate = kLength / seconds;
    rates.push_back(rate);
    std::printf("run %d: %zu characters in %.1f ms: %.0f characters/s, %.1f ms processor time "
                "(window received %zu)\n",
                run, kLength, seconds * 1000, rate, cpu.back(), received);
  }
  std::printf("median: %.0f characters/s, %.1f ms processor time, over %d runs of %zu characters\n",
              Median(rates), Median(cpu), kRuns, kLength);
  return 0;
}
