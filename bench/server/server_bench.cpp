// Measures quendle-transcribe as a client sees it: starts the real executable on a free
// loopback port, uploads festival speech and reports
//   - real-time factor (decode wall time / audio time) and peak memory for 2, 10 and 60 s,
//   - word accuracy on short game-chat phrases,
//   - throughput with four clients uploading at once.
// Usage: server_bench [--skip-throughput]. Needs text2wave and sox on the PATH.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/wav_reader.h"
#include "service_process.h"
#include "speech_clips.h"
#include "word_errors.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quendle::bench::Transcribe;

const fs::path kWork = fs::temp_directory_path() / "quendle-server-bench";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::cerr << "command failed: " << command << "\n";
    std::exit(1);
  }
}

// Festival speech as the program uploads it: 44100 Hz, 24-bit, mono. `seconds` > 0 cuts the
// speech to that length (the text must be long enough).
std::string Speech(const std::string& name, const std::string& text, double seconds = 0) {
  const fs::path txt = kWork / (name + ".txt"), raw = kWork / (name + "-raw.wav"),
                 wav = kWork / (name + ".wav");
  std::ofstream(txt) << text << "\n";
  Run("text2wave -o '" + raw.string() + "' '" + txt.string() + "'");
  std::string effects = seconds > 0 ? " trim 0 " + std::to_string(seconds) : "";
  Run("sox '" + raw.string() + "' -r 44100 -b 24 -c 1 '" + wav.string() + "'" + effects);
  return ReadFile(wav);
}

double WavSeconds(const std::string& wav) {
  auto audio = quendle::server::ReadWav(wav);
  return audio ? audio->DurationSeconds() : 0.0;
}

// The service under test with `workers` recognisers.
class Service : public quendle::bench::ServiceProcess {
 public:
  explicit Service(int workers)
      : ServiceProcess(QUENDLE_TRANSCRIBE_PATH, {"--workers", std::to_string(workers)},
                       kWork / "service.log") {}
};

long ProcStatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

const char* const kLongText =
    "Push top lane now. The dragon is up in two minutes, so ward the river and group mid. "
    "I need help in the bottom lane, they have three players here. Back off, back off, the "
    "enemy jungler is on his way. Nice shot, well played. Group at the tower and wait for "
    "the minions. On my way to the base, I need to buy new items. Good game everyone, well "
    "played. Push the middle lane while they are dead. Watch out for the ambush near the "
    "river. The baron is up, we should take it now. Stay together and do not chase them "
    "into the jungle. I will defend the base, you push the top lane. Good luck and have fun.";

void MeasureRealTimeAndMemory() {
  std::printf("\n== real-time factor and memory (one recogniser, --workers 1) ==\n");
  std::printf("%8s %10s %8s %12s %12s %12s\n", "audio_s", "request_s", "rtf", "idle_rss_mb",
              "peak_rss_mb", "load_s");
  for (double seconds : {2.0, 10.0, 60.0}) {
    // The text runs about 38 s; spoken twice it covers the longest clip.
    std::string wav = Speech("long" + std::to_string(int(seconds)),
                             std::string(kLongText) + " " + kLongText, seconds);
    Service service(1);
    long idle = ProcStatusKb(service.Pid(), "VmRSS");
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) times.push_back(Transcribe(service.Port(), wav).second);
    std::sort(times.begin(), times.end());
    long peak = ProcStatusKb(service.Pid(), "VmHWM");
    std::printf("%8.1f %10.3f %8.3f %12.1f %12.1f %12.2f\n", WavSeconds(wav), times[1],
                times[1] / WavSeconds(wav), idle / 1024.0, peak / 1024.0, service.LoadSeconds());
  }
}

void MeasureAccuracy() {
  const auto phrases = quendle::bench::GamePhrases();
  std::printf("\n== word accuracy on %zu game-chat phrases (festival, 44100 Hz 24-bit) ==\n",
              phrases.size());
  Service service(1);
  quendle::bench::ErrorTally tally;
  for (const auto& phrase : phrases) {
    std::string heard = Transcribe(service.Port(), phrase.wav).first;
    auto ref = quendle::bench::NormalisedWords(phrase.transcript);
    size_t e = quendle::bench::WordErrors(ref, quendle::bench::NormalisedWords(heard));
    tally.Add(ref.size(), e);
    std::printf("  %-20s -> %-24s %zu error(s)\n", phrase.transcript.c_str(),
                ("\"" + heard + "\"").c_str(), e);
  }
  std::printf("word accuracy: %.1f%% (%zu errors in %zu words)\n", 100.0 - tally.Percent(),
              tally.errors, tally.words);
}

void MeasureThroughput() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("\n== throughput: 4 clients at once, 3 uploads each of 10 s speech, %u recognisers ==\n",
              cores);
  std::string wav = Speech("long10", kLongText, 10.0);
  Service service(static_cast<int>(cores));
  std::vector<double> latencies;
  std::mutex latencies_mutex;
  auto start = Clock::now();
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < 4; ++c) {
      clients.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
          double t = Transcribe(service.Port(), wav).second;
          std::lock_guard<std::mutex> hold(latencies_mutex);
          latencies.push_back(t);
        }
      });
    }
  }
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  std::printf("12 requests in %.2f s: %.2f requests/s, %.1f s of audio per wall second; "
              "latency median %.2f s, max %.2f s; peak rss %.1f MB\n",
              wall, 12 / wall, 12 * WavSeconds(wav) / wall, latencies[latencies.size() / 2],
              latencies.back(), ProcStatusKb(service.Pid(), "VmHWM") / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  bool throughput = !(argc > 1 && std::string(argv[1]) == "--skip-throughput");
  fs::create_directories(kWork);
  MeasureRealTimeAndMemory();
  MeasureAccuracy();
  if (throughput) MeasureThroughput();
  fs::remove_all(kWork);
  return 0;
}
