// Encoder throughput: 10 s of mono audio per iteration, from memory into a SeekableBuffer.
// The "x_realtime" counter is seconds of audio encoded per second of CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/microphone/wav_encoder.h"

namespace quendle::microphone {
namespace {

// Hands out one precomputed block of a tone again and again, so that the figure is the
// encoder's own cost.
class ToneSource : public FrameSource {
 public:
  explicit ToneSource(size_t frames) : left_(frames), block_(bufferSize) {
    for (size_t k = 0; k < block_.size(); ++k) {
      const double v = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(k) / 44100);
      block_[k] = Frame{v, v};
    }
  }
  std::pair<size_t, bool> Stream(std::span<Frame> samples) override {
    if (left_ < samples.size() || samples.size() > block_.size()) return {0, false};
    std::copy_n(block_.begin(), samples.size(), samples.begin());
    left_ -= samples.size();
    return {samples.size(), true};
  }

 private:
  size_t left_;
  std::vector<Frame> block_;
};

void BM_EncodeWav(benchmark::State& state) {
  const double seconds = 10;
  const size_t frames = static_cast<size_t>(seconds * 44100);
  for (auto _ : state) {
    ToneSource source(frames);
    SeekableBuffer buffer;
    BufferTarget target(buffer);
    auto status = EncodeWav(target, source, Format{44100, 1, 3});
    if (!status) state.SkipWithError(status.error().Message().c_str());
    benchmark::DoNotOptimize(buffer.Len());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * state.iterations(), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frames * 3));
}
// Rates use the CPU time of the benchmark thread: the shared machine makes wall time noisy.
BENCHMARK(BM_EncodeWav)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendle::microphone

BENCHMARK_MAIN();
