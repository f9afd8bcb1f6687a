// The HTTP side of quendle-transcribe: POST /transcribe takes a multipart form whose part
// "audio" holds a WAV file and answers 200 with the transcription JSON; GET /health answers
// {"status":"ok"}. Every refusal is a 4xx (5xx for the service's own failures) with a JSON
// body {"error": "..."}. One line per request goes to the log: method, path, status and
// duration, never the audio or its transcript.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"
#include "server/recogniser_pool.h"

namespace httplib {
class Server;
}

namespace quendle::server {

struct ServiceConfig {
  size_t max_upload_bytes = size_t{50} * 1024 * 1024;
  // Both set: serve HTTPS with this PEM certificate and key; both empty: plain HTTP.
  std::string cert_file;
  std::string key_file;
};

class Service {
 public:
  static base::Result<std::unique_ptr<Service>> Create(const ServiceConfig& config,
                                                       RecogniserPool& pool);
  ~Service();

  // Binds the listening socket; port 0 picks a free one. Returns the bound port.
  base::Result<int> Bind(const std::string& address, int port);
  // Serves on the bound socket until Stop. Returns an error only if serving failed.
  base::Status Run();
  // Ends Run, or makes a Run that has not started yet return at once; in-flight requests
  // finish first. Safe from any thread, also from a signal-waiting thread.
  void Stop();

 private:
  Service(std::unique_ptr<httplib::Server> http, RecogniserPool& pool);
  void Route(size_t max_upload_bytes);

  std::unique_ptr<httplib::Server> http_;
  RecogniserPool& pool_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> in_run_{false};
};

}  // namespace quendle::server
