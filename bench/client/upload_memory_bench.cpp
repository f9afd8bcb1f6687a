// Measures what uploading a 60 s recording (7.9 MB of 24-bit mono 44100 Hz WAV) adds to the
// program's memory, beyond the recording itself: the upload streams the recording rather than
// copying it into a request body. The server runs in a forked child process, so its own
// buffers are not counted. Prints the heap peak (sampled with mallinfo2 while curl reads the
// body), the peak RSS growth (getrusage) and the upload time.
//
//   client_upload_memory_bench [seconds-of-audio=60] [repeats=5]
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/client/client.h"

namespace {

using quendle::api::client::AudioSource;
using quendle::api::client::Client;
using quendle::api::client::SpanAudioSource;

// Answers every request with 200 {"text":"ok"} after reading and dropping its body.
[[noreturn]] void ServeForever(int listenFd) {
  for (;;) {
    const int fd = accept(listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    for (;;) {
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) head += c;
      if (head.find("\r\n\r\n") == std::string::npos) break;
      const size_t at = head.find("Content-Length: ");
      size_t left = at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 16, nullptr, 10);
      static char sink[1 << 16];
      while (left > 0) {
        const ssize_t n = read(fd, sink, std::min(left, sizeof sink));
        if (n <= 0) break;
        left -= static_cast<size_t>(n);
      }
      const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n{\"text\":\"ok\"}";
      if (write(fd, answer, sizeof answer - 1) < 0) break;
    }
    close(fd);
  }
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Passes reads through and samples the heap each time curl pulls more of the body.
class SampledSource final : public AudioSource {
 public:
  explicit SampledSource(const AudioSource& inner) : inner_(inner) {}
  uint64_t Len() const override { return inner_.Len(); }
  quendle::base::Result<size_t> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    peak_ = std::max(peak_, HeapInUse());
    return inner_.ReadAt(offset, out);
  }
  size_t Peak() const { return peak_; }
  void Reset() { peak_ = 0; }

 private:
  const AudioSource& inner_;
  mutable size_t peak_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;

  const int listenFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd, 8) != 0 ||
      getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    return 1;
  }
  const pid_t server = fork();
  if (server == 0) ServeForever(listenFd);
  close(listenFd);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  // The recording as the WAV encoder leaves it: 44-byte header plus 3 bytes per sample.
  std::vector<uint8_t> wav(44 + static_cast<size_t>(seconds) * 44100 * 3);
  for (size_t i = 0; i < wav.size(); ++i) wav[i] = static_cast<uint8_t>(i * 31);
  std::memcpy(wav.data(), "RIFF", 4);
  const SpanAudioSource audio(wav);
  SampledSource sampled(audio);
  Client client(url);

  // A first small upload sets up curl, its handle and the connection, once per program.
  const std::vector<uint8_t> small(1000, 1);
  if (!client.Transcribe(SpanAudioSource(small))) {
    std::fprintf(stderr, "warm-up upload failed\n");
    kill(server, SIGTERM);
    return 1;
  }

  std::printf("recording: %d s, %zu bytes\n", seconds, wav.size());
  for (int run = 1; run <= repeats; ++run) {
    malloc_trim(0);
    const size_t heapBefore = HeapInUse();
    const long rssBefore = PeakRssKiB();
    sampled.Reset();
    const auto start = std::chrono::steady_clock::now();
    auto response = client.Transcribe(sampled);
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - start).count();
    if (!response) {
      std::fprintf(stderr, "upload failed: %s\n", response.error().Message().c_str());
      kill(server, SIGTERM);
      return 1;
    }
    const long heapPeakDelta =
        static_cast<long>(std::max(sampled.Peak(), heapBefore)) - static_cast<long>(heapBefore);
    std::printf("run %d: heap peak +%ld KiB, peak RSS +%ld KiB, %.1f ms (%.0f MB/s)\n", run,
                heapPeakDelta / 1024, PeakRssKiB() - rssBefore, ms,
                static_cast<double>(wav.size()) / 1e6 / (ms / 1e3));
  }

  // Control: the same instruments around a body assembled whole in memory, as an upload that
  // copied the recording would hold it. Shows that the figures above would catch such a copy.
  {
    malloc_trim(0);
    const size_t heapBefore = HeapInUse();
    const long rssBefore = PeakRssKiB();
    std::vector<uint8_t> copied(wav.size() + 300);
    std::memcpy(copied.data() + 200, wav.data(), wav.size());
    const size_t heapPeak = HeapInUse();
    std::printf("control, body copied in memory: heap peak +%ld KiB, peak RSS +%ld KiB (%u)\n",
                (static_cast<long>(heapPeak) - static_cast<long>(heapBefore)) / 1024,
                PeakRssKiB() - rssBefore, copied[wav.size() / 2]);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
