// The HTTP side of quendle-transcribe: POST /transcribe takes a multipart form whose part
// "audio" holds a WAV file and answers 200 with the transcription JSON; GET /health answers
// {"status":"ok"}; POST /v1/audio/transcriptions speaks the OpenAI-compatible form
// (openai_endpoint.h). Every refusal is a 4xx (5xx for the service's own failures) with a JSON
// body {"error": "..."} (OpenAI's error object under /v1/). One line per request goes to the
// log: method, path, status and duration, never the audio or its transcript.
//
// What a client may send is bounded before it costs memory or a worker for long: a request
// head past the limits is answered 431 (408 when it is too slow), a body longer than the
// upload limit 413 as soon as the limit is passed, a body without a length 411, a compressed
// body 415, audio longer than max_audio_seconds 413 before it is decoded. A decode stops when
// its client goes away, and every request ends within a second of Stop.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"
#include "server/connection_limits.h"
#include "server/recogniser_pool.h"

namespace httplib {
class Server;
}

namespace quendle::server {

// The program records 24-bit mono at 44.1 kHz and waits 60 s for the whole exchange; decoding
// runs at about real time, so longer audio could never be answered in time.
inline constexpr double kDefaultMaxAudioSeconds = 60.0;

struct ServiceConfig {
  size_t max_upload_bytes = size_t{50} * 1024 * 1024;
  double max_audio_seconds = kDefaultMaxAudioSeconds;
  // Head, body and time limits of one connection; max_body_bytes follows max_upload_bytes.
  ConnectionLimits connection{};
  // Workers that serve connections; decoding is bounded by the recogniser pool, so most of
  // them only ever wait on slow clients.
  int connection_threads = 32;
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
  // Ends Run, or makes a Run that has not started yet return at once. Requests in flight end
  // too, within a second: a decode stops and is answered 503, a slow upload is cut off.
  // Safe from any thread, also from a signal-waiting thread.
  void Stop();

 private:
  Service(const ServiceConfig& config, RecogniserPool& pool);
  void Route();

  const ServiceConfig config_;
  RecogniserPool& pool_;
  std::atomic<bool> stop_requested_{false};  // also tells every connection to end
  std::unique_ptr<httplib::Server> http_;
  std::atomic<bool> in_run_{false};
};

}  // namespace quendle::server
