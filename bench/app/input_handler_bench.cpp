// The key path: the hook's push into the key-event queue (it runs inside the desktop's key
// handling, so it must stay far below a microsecond) and the input handler's work per event.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "app/controller.h"
#include "app/keyboard/listener.h"
#include "app/state.h"
#include "toolkit/app.h"

namespace {

using quendle::keyboard::Input;

// Push and take in one thread: the queue's own cost, without any wake-up.
void BM_QueuePushTakeSameThread(benchmark::State& st) {
  quendle::base::SpscChannel<Input> ch(quendle::keyboard::kInputChanCapacity);
  Input in{56, 256};
  Input out;
  for (auto _ : st) {
    ch.Send(in);
    out = ch.Receive();  // never waits: the value was just sent
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QueuePushTakeSameThread);

// The producer's push while a consumer thread takes events as they come, as the input handler
// does: the figure the hook pays per key.
void BM_QueuePushWithConsumer(benchmark::State& st) {
  quendle::base::SpscChannel<Input> ch(quendle::keyboard::kInputChanCapacity);
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    Input out;
    for (;;) {
      out = ch.Receive();
      if (out.VkCode == 0) return;
    }
  });
  Input in{56, 256};
  for (auto _ : st) ch.Send(in);
  ch.Send(Input{0, 0});
  consumer.join();
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_QueuePushWithConsumer)->UseRealTime();

struct HandlerRig {
  HandlerRig() {
    dir = std::filesystem::temp_directory_path() / ("quendle-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    app = std::make_unique<quendle::toolkit::App>(quendle::toolkit::kAppID,
                                                  dir / "preferences.json");
    state = quendle::app::State::NewState(*app);
    state->SetReady(true);
    controller = std::make_unique<quendle::app::Controller>(*state);
    // A three-key binding whose third key never goes down: the handler updates held flags but
    // never completes the combination.
    state->WithRecordBind([](quendle::app::RecordBindSet& bind) {
      bind = {{162, false}, {56, false}, {57, false}};
    });
  }
  ~HandlerRig() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::unique_ptr<quendle::toolkit::App> app;
  std::unique_ptr<quendle::app::State> state;
  std::unique_ptr<quendle::app::Controller> controller;
};

// A realistic mix while idle: binding keys and other keys going down and up.
void BM_HandleEventIdle(benchmark::State& st) {
  HandlerRig rig;
  const Input events[] = {{162, 256}, {65, 256}, {65, 257}, {56, 256}, {56, 257}, {162, 257}};
  size_t i = 0;
  for (auto _ : st) {
    rig.controller->HandleEvent(events[i]);
    i = (i + 1) % std::size(events);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_HandleEventIdle);

}  // namespace

BENCHMARK_MAIN();
