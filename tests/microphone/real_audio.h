// Helpers for code that runs against a real audio server (scripts/with-audio.sh), shared by
// the audio tests and the recording benchmark: child processes without a shell, a watch on the
// real capture stream, a stop while a read waits, and WAV reading. Free of any test framework.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/microphone/capture_stream.h"
#include "app/microphone/microphone.h"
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

// What a stop from another thread did to a read waiting on a real capture stream.
struct StopWhileReading {
  std::string openError;  // the stream could not be opened or started: nothing else was tried
  base::Status stopped;
  bool returned = false;  // the waiting read returned within the limit
  base::Duration stopToReturn{};
  base::Status readAfter, closed;  // set only when the read returned
};

// Opens and starts the default input, lets a reader thread read until a read fails, stops the
// stream from this thread `after` the start and waits up to `limit` for the reader to return.
// A read that hangs leaves the stream and the reader to the end of the process.
inline StopWhileReading StopAWaitingRead(std::chrono::milliseconds after,
                                         std::chrono::milliseconds limit) {
  StopWhileReading r;
  std::vector<float> block(bufferSize);
  float* channels[] = {block.data()};
  auto opened = OpenPortAudioInput(44100, channels);
  if (!opened) {
    r.openError = opened.error().Message();
    return r;
  }
  std::unique_ptr<portaudioStream> stream = std::move(*opened);
  if (auto started = stream->Start(); !started) {
    r.openError = started.error().Message();
    (void)stream->Close();
    return r;
  }
  auto done = std::make_shared<std::promise<base::Clock::time_point>>();
  std::future<base::Clock::time_point> returnedAt = done->get_future();
  std::thread([reader = stream.get(), done] {
    while (reader->Read()) {
    }
    done->set_value(base::Clock::now());
  }).detach();
  std::this_thread::sleep_for(after);
  const auto stopAt = base::Clock::now();
  r.stopped = stream->Stop();
  if (returnedAt.wait_for(limit) != std::future_status::ready) {
    (void)stream.release();  // the hung reader still holds it
    return r;
  }
  r.returned = true;
  r.stopToReturn = returnedAt.get() - stopAt;
  r.readAfter = stream->Read();
  r.closed = stream->Close();
  return r;
}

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
