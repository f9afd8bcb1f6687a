// The memory of one long recording sent to quendle-transcribe while it is captured, against
// the same recording uploaded whole once it has ended. For each way, a fresh service process
// and a fresh program-side process (forked), so each peak is its own:
//   - the program's side: the peak RSS growth (getrusage) of a process that encodes festival
//     speech with the program's WAV encoder into the program's recording buffer and sends it
//     with the program's client, streamed (LiveRecording, TranscribeStream) or uploaded
//     (SeekableBuffer, Transcribe);
//   - the service: its peak RSS (VmHWM) over its level after loading and a warm-up request.
// The stream is written as fast as the service takes it, not paced to real time: the buffers
// hold the same bytes either way.
//
// Usage: stream_memory [SECONDS=60]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "api/client/client.h"
#include "app/live_recording.h"
#include "app/microphone/microphone.h"
#include "app/microphone/wav_encoder.h"
#include "server/speech.h"
#include "service_process.h"

namespace {

using namespace quendle;

// Plays mono samples to the WAV encoder in the capture's 512-frame pulls.
class SpeechSource final : public microphone::FrameSource {
 public:
  explicit SpeechSource(const std::vector<float>& samples) : samples_(samples) {}
  std::pair<size_t, bool> Stream(std::span<microphone::Frame> frames) override {
    if (at_ + frames.size() > samples_.size()) return {0, false};
    for (auto& frame : frames) {
      frame = {samples_[at_], samples_[at_]};
      ++at_;
    }
    return {frames.size(), true};
  }

 private:
  const std::vector<float>& samples_;
  size_t at_ = 0;
};

// Festival speech repeated to `seconds`, as 44.1 kHz float samples.
std::vector<float> Speech(int seconds) {
  const std::string wav = server::testing::SpeakWav(
      "we need to group up in the middle lane and push the tower together",
      "-r 44100 -e floating-point -b 32 -c 1");
  const size_t data = wav.find("data");
  std::vector<float> phrase((wav.size() - data - 8) / sizeof(float));
  std::memcpy(phrase.data(), wav.data() + data + 8, phrase.size() * sizeof(float));
  std::vector<float> samples;
  while (samples.size() < static_cast<size_t>(seconds) * 44100) {
    samples.insert(samples.end(), phrase.begin(), phrase.end());
  }
  samples.resize(static_cast<size_t>(seconds) * 44100);
  return samples;
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long ServicePeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

constexpr microphone::Format kFormat{44100, 1, 3};

// The program's side of one recording, in this process; prints its figures.
int SendRecording(bool streamed, const std::string& url, const std::vector<float>& speech) {
  api::client::Client client(url);
  const long before = PeakRssKiB();
  SpeechSource source(speech);
  base::Result<api::client::TranscriptionResponse> answer;
  if (streamed) {
    app::LiveRecording recording;
    auto sent = std::async(std::launch::async,
                           [&] { return client.TranscribeStream(recording); });
    if (auto encoded = microphone::EncodeWav(recording, source, kFormat); !encoded) {
      recording.Abandon();
      std::fprintf(stderr, "encoding failed: %s\n", encoded.error().Message().c_str());
      return 1;
    }
    recording.End();
    answer = sent.get();
  } else {
    auto buffer = microphone::NewSeekableBuffer();
    microphone::BufferTarget target(*buffer);
    if (auto encoded = microphone::EncodeWav(target, source, kFormat); !encoded) return 1;
    answer = client.Transcribe(api::client::SpanAudioSource(buffer->Bytes()));
  }
  if (!answer) {
    std::fprintf(stderr, "transcription failed: %s\n", answer.error().Message().c_str());
    return 1;
  }
  std::printf("  program: peak RSS +%ld KiB (%zu words)\n", PeakRssKiB() - before,
              answer->Words.size());
  std::fflush(stdout);
  return 0;
}

bool Measure(bool streamed, const std::vector<float>& speech, const std::vector<float>& warm_up) {
  const std::string log = "/tmp/stream_memory_service_" + std::to_string(getpid()) +
                          (streamed ? "_stream" : "_upload") + ".log";
  bench::ServiceProcess service(QUENDLE_TRANSCRIBE_PATH, {}, log);
  const std::string url = "http://127.0.0.1:" + std::to_string(service.Port());
  std::printf("%s (the first line: a 2 s warm-up):\n",
              streamed ? "streamed while captured" : "uploaded whole after the end");
  // One short recording first, so that the decoder's first-use allocations are not counted.
  const auto run = [&](const std::vector<float>& samples) {
    std::fflush(stdout);  // or the child prints the parent's pending lines again
    const pid_t child = fork();
    if (child == 0) _exit(SendRecording(streamed, url, samples));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  if (!run(warm_up)) return false;
  const long loaded = ServicePeakKiB(service.Pid());
  if (!run(speech)) return false;
  std::printf("  service: peak RSS +%ld KiB over %ld KiB after loading and a warm-up\n",
              ServicePeakKiB(service.Pid()) - loaded, loaded);
  std::remove(log.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::vector<float> speech = Speech(seconds);
  const std::vector<float> warm_up(speech.begin(), speech.begin() + 2 * 44100);
  std::printf("recording: %d s of festival speech, %zu bytes of WAV\n", seconds,
              44 + speech.size() / 512 * 512 * 3);
  std::fflush(stdout);
  for (const bool streamed : {true, false}) {
    if (!Measure(streamed, speech, warm_up)) return 1;
  }
  return 0;
}
