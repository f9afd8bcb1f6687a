// The hook procedure and the key-event queue against the scripted desktop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "app/keyboard/listener.h"
#include "app/keyboard/syscalls_fake.h"
#include "support/channel_take.h"

namespace quendle::keyboard {
namespace {

// One event through the hook procedure (filter, one push, the pass-on call), then taken off
// the queue again so that it never fills.
void BM_HookProcedureFake(benchmark::State& state) {
  fake::Reset();
  fake::SetRecordNextHookCalls(false);
  syscalls::KBDLLHOOKSTRUCT info{0x41, 30, 0, 0, 0};
  const auto lParam = reinterpret_cast<syscalls::LPARAM>(&info);
  for (auto _ : state) {
    benchmark::DoNotOptimize(keyboardCallback(0, syscalls::WM_KEYDOWN, lParam));
    benchmark::DoNotOptimize(support::TakeQueued(InputChan()));
  }
  fake::Reset();
}
BENCHMARK(BM_HookProcedureFake);

// A filtered event (Alt held): no push, only the pass-on call.
void BM_HookProcedureFakeFiltered(benchmark::State& state) {
  fake::Reset();
  fake::SetRecordNextHookCalls(false);
  syscalls::KBDLLHOOKSTRUCT info{0x41, 30, 0, 0, 0};
  const auto lParam = reinterpret_cast<syscalls::LPARAM>(&info);
  for (auto _ : state) {
    benchmark::DoNotOptimize(keyboardCallback(0, syscalls::WM_SYSKEYDOWN, lParam));
  }
  fake::Reset();
}
BENCHMARK(BM_HookProcedureFakeFiltered);

// The producer's push alone: 1000 pushes timed, then the queue is emptied outside the timing.
void BM_InputChanPushBatch(benchmark::State& state) {
  constexpr int kBatch = 1000;
  const Input event{0x41, syscalls::WM_KEYDOWN};
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) InputChan().Send(event);
    state.PauseTiming();
    support::DrainQueued(InputChan());
    state.ResumeTiming();
  }
  state.counters["per_push"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBatch,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InputChanPushBatch);

// The producer's push with a consumer thread draining the queue at the same time, as the
// input handler does.
void BM_InputChanPush(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    while (!stop.load(std::memory_order_relaxed)) support::DrainQueued(InputChan());
  });
  const Input event{0x41, syscalls::WM_KEYDOWN};
  for (auto _ : state) InputChan().Send(event);
  stop = true;
  consumer.join();
  support::DrainQueued(InputChan());
}
BENCHMARK(BM_InputChanPush);

}  // namespace
}  // namespace quendle::keyboard

BENCHMARK_MAIN();
