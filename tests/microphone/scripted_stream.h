// A capture stream that plays a script instead of a device: block b, frame k carries the
// global frame number b * bufferSize + k (channel 1 carries its negative), so a test can see
// exactly which frames arrived. It can fail a given read, hold reads once a number of blocks
// is used up (as a device does until more audio arrives), and records every call in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/microphone/capture_stream.h"
#include "app/microphone/microphone.h"

namespace quendle::microphone::testing {

struct Script {
  int failAtRead = -1;        // this read (0-based) fails with "read failed"
  int blocksAvailable = -1;   // reads beyond this many wait for Stop; -1: never wait
  bool startFails = false;
  // How long a read that finds the stream stopped takes before it fails (to widen races).
  std::chrono::milliseconds stoppedReadDelay{0};
};

// What happened to a scripted stream. Shared with the test, since the stream itself dies
// with its streamer, possibly on the companion thread.
class StreamLog {
 public:
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(mutex);
    return events;
  }
  int Reads() {
    std::lock_guard<std::mutex> hold(mutex);
    return reads;
  }
  // Waits until Close has been called (the companion closes after RecordWav returns).
  bool WaitClosed(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex);
    return changed.wait_for(hold, limit, [&] { return !events.empty() && events.back() == "close"; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  int reads = 0;
  int blocks = 0;
  bool started = false;
  bool stopped = false;
};

class ScriptedStream : public portaudioStream {
 public:
  ScriptedStream(Script script, std::span<float* const> channels, std::shared_ptr<StreamLog> log)
      : script_(script), channels_(channels.begin(), channels.end()), log_(std::move(log)) {}

  base::Status Close() override { return record("close"); }
  base::Status Start() override {
    record("start");
    std::lock_guard<std::mutex> hold(log_->mutex);
    if (script_.startFails) return base::Fail("start failed");
    log_->started = true;
    return {};
  }
  base::Status Stop() override {
    std::lock_guard<std::mutex> hold(log_->mutex);
    log_->events.push_back("stop");
    log_->stopped = true;
    log_->changed.notify_all();
    return {};
  }
  base::Status Read() override {
    StreamLog& log = *log_;
    std::unique_lock<std::mutex> hold(log.mutex);
    const int read = log.reads++;
    log.events.push_back("read");
    log.changed.notify_all();
    log.changed.wait(hold, [&] {
      return log.stopped || script_.blocksAvailable < 0 || log.blocks < script_.blocksAvailable;
    });
    if (!log.started || log.stopped) {
      hold.unlock();
      std::this_thread::sleep_for(script_.stoppedReadDelay);
      record("read failed");
      return base::Fail("Stream is stopped");
    }
    if (read == script_.failAtRead) {
      log.events.push_back("read failed");
      return base::Fail("read failed");
    }
    for (int k = 0; k < bufferSize; ++k) {
      const float g = static_cast<float>(log.blocks * bufferSize + k);
      channels_[0][k] = g;
      if (channels_.size() > 1) channels_[1][k] = -g;
    }
    ++log.blocks;
    return {};
  }

 private:
  base::Status record(const std::string& event) {
    std::lock_guard<std::mutex> hold(log_->mutex);
    log_->events.push_back(event);
    log_->changed.notify_all();
    return {};
  }

  Script script_;
  std::vector<float*> channels_;
  std::shared_ptr<StreamLog> log_;
};

// An opener for one ScriptedStream; the test reads its log.
struct ScriptedOpener {
  Script script;
  // Made up front, so that another thread may watch it while the stream is being opened.
  std::shared_ptr<StreamLog> log = std::make_shared<StreamLog>();
  int opens = 0;
  int channelsSeen = 0;

  StreamOpener Opener() {
    return [this](int, std::span<float* const> channels)
               -> base::Result<std::unique_ptr<portaudioStream>> {
      channelsSeen = static_cast<int>(channels.size());
      ++opens;
      return std::make_unique<ScriptedStream>(script, channels, log);
    };
  }
};

}  // namespace quendle::microphone::testing
