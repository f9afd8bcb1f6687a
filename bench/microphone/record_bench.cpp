// Figures of real recordings through PortAudio; run under scripts/with-audio.sh.
//   microphone_record_bench cpu [seconds] [runs]      CPU of the process while recording a tone
//   microphone_record_bench cpu-idle [seconds] [runs] the same while the source delivers nothing
// QUENDLE_BENCH_THREADS=1 adds each thread's share of the CPU during the recording.
//   microphone_record_bench start [runs]       start and stop latencies, median of runs
//   microphone_record_bench memory [seconds]   resident memory of one recording
//   microphone_record_bench stop [cycles]      stop to the return of a waiting read, every other
//                                              stop with the sink suspended (no data at all)
//   microphone_record_bench init | init-raw    PortAudio start-up, quietened or not
#include <portaudio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/microphone/capture_stream.h"
#include "app/microphone/microphone.h"
#include "app/microphone/portaudio.h"
#include "app/microphone/wav_encoder.h"
#include "base/duration.h"
#include "real_audio.h"

namespace mic = quendle::microphone;
namespace base = quendle::base;
using namespace std::chrono_literals;
using mic::testing::Child;
using mic::testing::RunCommand;
using mic::testing::Sink;

namespace {

double ms(base::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// CPU seconds of each thread of this process (by name and id), from the scheduler's own
// nanosecond count rather than the 10 ms ticks of /proc/PID/stat.
std::vector<std::pair<std::string, double>> threadCpu() {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm"), sched(entry.path() / "schedstat");
    std::string name;
    double ns = 0;
    std::getline(comm, name);
    sched >> ns;
    out.emplace_back(name + "/" + entry.path().filename().string(), ns / 1e9);
  }
  return out;
}

// A 440 Hz tone playing into the sink until the result is destroyed, so that recordings
// capture sound as from a microphone.
std::unique_ptr<Child> playTone() {
  RunCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "/tmp/quendle-bench-tone.wav",
              "synth", "600", "sine", "440", "vol", "0.5"});
  auto player = std::make_unique<Child>(
      std::vector<std::string>{"paplay", "-d", Sink(), "/tmp/quendle-bench-tone.wav"});
  std::this_thread::sleep_for(500ms);
  return player;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct OneRecording {
  double seconds = 0;        // audio in the file
  double callToFirstMs = 0;  // RecordWav call to the first block handed over
  double stopToReturnMs = 0; // Send called to RecordWav returned
  double leadingQuietMs = 0; // silence at the start of the file while a tone plays
  double cpuPercent = 0;
  long residentGrowthKiB = 0;  // while the finished file is still held
};

OneRecording record(base::Duration length) {
  base::StopSignal signal;
  signal.Arm();
  mic::testing::CloseWatch watch;
  base::Clock::time_point sendAt;
  auto sender = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(length);
    sendAt = base::Clock::now();
    signal.Send();
  });
  const long rss0 = residentKiB();
  const double cpu0 = cpuSeconds();
  if (std::getenv("QUENDLE_BENCH_THREADS") != nullptr) {
    // While recording: which threads use the CPU (threads born during it count from zero).
    std::thread([length, before = threadCpu()] {
      std::this_thread::sleep_for(length - 200ms);
      const double seconds = std::chrono::duration<double>(length - 200ms).count();
      for (auto& [name, cpu] : threadCpu()) {
        auto was = std::find_if(before.begin(), before.end(),
                                [&](const auto& b) { return b.first == name; });
        const double used = cpu - (was != before.end() ? was->second : 0);
        if (used > 0) std::fprintf(stderr, "  thread %-24s %.2f%%\n", name.c_str(), 100 * used / seconds);
      }
    }).detach();
  }
  const auto called = base::Clock::now();
  auto wav = mic::RecordWav(signal, watch.Opener());
  const auto returned = base::Clock::now();
  const double cpu1 = cpuSeconds();
  sender.get();
  OneRecording r;
  r.residentGrowthKiB = residentKiB() - rss0;
  if (!wav) {
    std::fprintf(stderr, "RecordWav: %s\n", wav.error().Message().c_str());
    std::exit(1);
  }
  if (!watch.WaitClosed(5s)) {
    std::fprintf(stderr, "the capture stream was not closed\n");
    std::exit(1);
  }
  auto bytes = (*wav)->Bytes();
  r.seconds = (bytes.size() - 44) / 132300.0;
  r.callToFirstMs = ms(watch.FirstBlock() - called);
  r.stopToReturnMs = ms(returned - sendAt);
  r.cpuPercent = 100 * (cpu1 - cpu0) / std::chrono::duration<double>(returned - called).count();
  const std::vector<double> samples = mic::testing::Samples24(bytes);
  const auto loud = std::find_if(samples.begin(), samples.end(),
                                 [](double v) { return std::abs(v) > 0.01; });  // 1% of full scale
  r.leadingQuietMs = static_cast<double>(loud - samples.begin()) * 1000.0 / 44100;
  return r;
}

int initOnly(bool quiet) {
  const auto t0 = base::Clock::now();
  if (quiet) {
    if (!mic::Initialize()) return 1;
  } else if (Pa_Initialize() != paNoError) {
    return 1;
  }
  std::printf("PortAudio initialised in %.1f ms\n", ms(base::Clock::now() - t0));
  Pa_Terminate();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "start";
  const double arg = argc > 2 ? std::atof(argv[2]) : 0;
  if (mode == "init") return initOnly(true);
  if (mode == "init-raw") return initOnly(false);
  if (auto init = mic::Initialize(); !init) {
    std::fprintf(stderr, "%s\n", init.error().Message().c_str());
    return 1;
  }
  const auto seconds = [&](double fallback) {
    return std::chrono::duration_cast<base::Duration>(
        std::chrono::duration<double>(arg > 0 ? arg : fallback));
  };

  if (mode == "cpu" || mode == "cpu-idle") {
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    // While recording a tone, the source delivers as a microphone does; a suspended sink
    // delivers nothing at all.
    std::unique_ptr<Child> player;
    if (mode == "cpu") {
      player = playTone();
    } else {
      RunCommand({"pactl", "suspend-sink", Sink(), "1"});
    }
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
      OneRecording r = record(seconds(10));
      cpu.push_back(r.cpuPercent);
      std::printf("%s: %.2f s recorded, process CPU %.2f%% of one core\n", mode.c_str(), r.seconds,
                  r.cpuPercent);
    }
    if (!player) RunCommand({"pactl", "suspend-sink", Sink(), "0"});
    if (runs > 1) {
      std::printf("%s over %d recordings: median %.2f%%, min %.2f%%, max %.2f%% of one core\n",
                  mode.c_str(), runs, median(cpu), *std::min_element(cpu.begin(), cpu.end()),
                  *std::max_element(cpu.begin(), cpu.end()));
    }
  } else if (mode == "start") {
    const int runs = arg > 0 ? static_cast<int>(arg) : 20;
    // A tone that plays throughout, so that every recording begins inside a sound.
    std::unique_ptr<Child> player = playTone();
    std::vector<double> first, missing, quiet, stop;
    for (int i = 0; i < runs; ++i) {
      OneRecording r = record(500ms);
      first.push_back(r.callToFirstMs);
      // Audio of the 500 ms between call and stop that is not in the file; includes the tail
      // after the last complete block.
      missing.push_back(500 - r.seconds * 1000);
      quiet.push_back(r.leadingQuietMs);
      stop.push_back(r.stopToReturnMs);
    }
    player.reset();
    std::printf("over %d recordings of 500 ms (median / max):\n", runs);
    std::printf("  call to first block handed over  %7.1f / %7.1f ms\n", median(first),
                *std::max_element(first.begin(), first.end()));
    std::printf("  sound missing (500 ms - file)    %7.1f / %7.1f ms\n", median(missing),
                *std::max_element(missing.begin(), missing.end()));
    std::printf("  silence at the file's start      %7.1f / %7.1f ms\n", median(quiet),
                *std::max_element(quiet.begin(), quiet.end()));
    std::printf("  stop signal to RecordWav return  %7.2f / %7.2f ms\n", median(stop),
                *std::max_element(stop.begin(), stop.end()));
  } else if (mode == "stop") {
    const int cycles = arg > 0 ? static_cast<int>(arg) : 100;
    std::vector<double> stopToReturn;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      const bool silent = cycle % 2 == 1;
      if (silent) RunCommand({"pactl", "suspend-sink", Sink(), "1"});
      const auto r = mic::testing::StopAWaitingRead(std::chrono::milliseconds(5 + cycle % 25), 2s);
      if (silent) RunCommand({"pactl", "suspend-sink", Sink(), "0"});
      if (!r.openError.empty() || !r.returned) {
        std::fprintf(stderr, "cycle %d: %s\n", cycle,
                     r.openError.empty() ? "the read did not return" : r.openError.c_str());
        return 1;
      }
      stopToReturn.push_back(ms(r.stopToReturn));
    }
    std::printf("stop to read return over %d cycles: median %.3f ms, max %.3f ms\n", cycles,
                median(stopToReturn), *std::max_element(stopToReturn.begin(), stopToReturn.end()));
  } else if (mode == "memory") {
    OneRecording r = record(seconds(60));
    std::printf("memory: %.2f s recorded, %.0f bytes of WAV, resident set grew by %ld KiB "
                "(%.0f bytes per recorded second)\n",
                r.seconds, 44 + r.seconds * 132300, r.residentGrowthKiB,
                r.residentGrowthKiB * 1024.0 / r.seconds);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  mic::Terminate();
  return 0;
}
