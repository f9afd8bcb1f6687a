// A transcription service on loopback for the recording tests: whole uploads, and streams
// when its /health says so.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace quendle::app::testing {

// A transcription service on 127.0.0.1 that answers every upload with `answer`. `health` is its
// /health answer ("" for none: the service does not stream). A stream is read to its end and
// answered with `answer` after `answerDelay`, or after its first `failAfter` bytes (when set)
// cut off with a 503.
class FakeService {
 public:
  explicit FakeService(std::string answer, std::string health = "", size_t failAfter = 0,
                       std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0))
      : answer_(std::move(answer)) {
    if (!health.empty()) {
      server_.Get("/health", [health](const httplib::Request&, httplib::Response& res) {
        res.set_content(health, "application/json");
      });
    }
    server_.Post("/transcribe/stream", [this, failAfter, answerDelay](const httplib::Request&,
                                                         httplib::Response& res,
                                                         const httplib::ContentReader& read) {
      ++streams;
      const bool whole = read([&](const char* data, size_t length) {
        std::lock_guard hold(mutex_);
        streamed_.append(data, length);
        return failAfter == 0 || streamed_.size() < failAfter;
      });
      if (!whole) {
        res.status = 503;
        return;
      }
      ++completeStreams;
      std::this_thread::sleep_for(answerDelay);
      res.set_content(answer_, "application/json");
    });
    server_.Post("/transcribe", [this](const httplib::Request& req, httplib::Response& res) {
      ++uploads;
      lastAudio = req.has_file("audio") ? req.get_file_value("audio").content : "";
      res.set_content(answer_, "application/json");
    });
    server_.set_keep_alive_max_count(1);  // so that stop() need not wait for an idle client
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeService() {
    server_.stop();
    thread_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Streamed() const {
    std::lock_guard hold(mutex_);
    return streamed_;
  }

  std::atomic<int> streams{0}, completeStreams{0}, uploads{0};
  std::string lastAudio;  // of the last upload

 private:
  std::string answer_;
  mutable std::mutex mutex_;
  std::string streamed_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quendle::app::testing
