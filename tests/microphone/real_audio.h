// Helpers for code that runs against a real audio server (scripts/with-audio.sh), shared by
// the audio tests and the recording benchmark: child processes without a shell, a watch on the
// real capture stream, and WAV reading. Free of any test framework.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/microphone/capture_stream.h"
#include "base/duration.h"

extern char** environ;

namespace quendle::microphone::testing {

inline bool HaveAudioServer() { return std::getenv("PULSE_SERVER") != nullptr; }
inline std::string Sink() {
  const char* sink = std::getenv("QUENDLE_SINK");
  return sink != nullptr ? sink : "quendle_null";
}

// A child process started with an argument list (no shell); Wait returns its exit status.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
  }
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

inline int RunCommand(const std::vector<std::string>& argv) { return Child(argv).Wait(); }

// Wraps a real capture stream and tells the test when the companion thread has closed it, so
// that PortAudio is never terminated under an open stream.
class CloseWatch {
 public:
  StreamOpener Opener() {
    return [this](int rate, std::span<float* const> channels)
               -> base::Result<std::unique_ptr<portaudioStream>> {
      auto inner = OpenPortAudioInput(rate, channels);
      if (!inner) return base::Fail(inner.error());
      return std::make_unique<Watched>(std::move(*inner), this);
    };
  }
  // When the first block arrived, and how many came.
  base::Clock::time_point FirstBlock() {
    std::lock_guard<std::mutex> hold(mutex_);
    return firstBlock_;
  }
  int Reads() {
    std::lock_guard<std::mutex> hold(mutex_);
    return reads_;
  }
  bool WaitClosed(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, limit, [&] { return closed_; });
  }

 private:
  struct Watched : portaudioStream {
    Watched(std::unique_ptr<portaudioStream> inner, CloseWatch* watch)
        : inner(std::move(inner)), watch(watch) {}
    base::Status Close() override {
      auto status = inner->Close();
      std::lock_guard<std::mutex> hold(watch->mutex_);
      watch->closed_ = true;
      watch->changed_.notify_all();
      return status;
    }
    base::Status Read() override {
      auto status = inner->Read();
      std::lock_guard<std::mutex> hold(watch->mutex_);
      if (status && watch->reads_++ == 0) watch->firstBlock_ = base::Clock::now();
      return status;
    }
    base::Status Start() override { return inner->Start(); }
    base::Status Stop() override { return inner->Stop(); }
    std::unique_ptr<portaudioStream> inner;
    CloseWatch* watch;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  int reads_ = 0;
  base::Clock::time_point firstBlock_{};
};


// The samples of a 24-bit mono WAV file as values in [-1, 1].
inline std::vector<double> Samples24(std::span<const uint8_t> wav) {
  std::vector<double> out;
  for (size_t at = 44; at + 3 <= wav.size(); at += 3) {
    int32_t v = wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16;
    if (v & 0x800000) v -= 0x1000000;
    out.push_back(v / 8388607.0);
  }
  return out;
}

}  // namespace quendle::microphone::testing
