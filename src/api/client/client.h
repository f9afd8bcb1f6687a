// The transcription service client: uploads one WAV recording as a multipart form to
// BaseURL + "/transcribe" (or, in the OpenAI form, BaseURL + "/v1/audio/transcriptions") and
// decodes the service's JSON answer. One Client per program; it is
// read-only after construction, so Transcribe may run on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "api/client/service_options.h"
#include "base/error.h"

namespace quendle::api::client {

// The recording as a readable byte source of known length (the WAV buffer's whole content).
// The upload streams from it, so it must stay unchanged while Transcribe runs.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual uint64_t Len() const = 0;
  // Copies bytes from `offset` into `out`; returns how many, or an error (read failure).
  virtual base::Result<size_t> ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// An AudioSource over bytes held elsewhere; the bytes must outlive it.
class SpanAudioSource final : public AudioSource {
 public:
  explicit SpanAudioSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Len() const override { return bytes_.size(); }
  base::Result<size_t> ReadAt(uint64_t offset, std::span<uint8_t> out) const override;

 private:
  std::span<const uint8_t> bytes_;
};

struct Segment {
  int64_t Id = 0;
  int64_t Seek = 0;
  double Start = 0, End = 0;
  std::string Text;
  std::vector<int64_t> Tokens;
  double Temperature = 0, AvgLogprob = 0, CompressionRatio = 0, NoSpeechProb = 0;
  bool Transient = false;
};

// One recognised word. The JSON member "word" is the member Text here, because a member named
// Word would clash with the type's own name in C++.
struct Word {
  std::string Text;
  double Start = 0, End = 0;
};

// The service's answer to a 200. Only Text is used; the rest is checked for its JSON types.
struct TranscriptionResponse {
  std::string Task, Language;
  double Duration = 0;
  std::vector<Segment> Segments;
  std::vector<Word> Words;
  std::string Text;
};

// The shared libcurl client (connection reuse); thread-safe to share. See http_client.h.
class HttpClient;
// The process-wide HTTP client, made on first use.
std::shared_ptr<HttpClient> DefaultHttpClient();

class Client {
 public:
  // How long one whole exchange may take, from the request's start to the answer's last byte,
  // so a service that never answers cannot hold push-to-talk for ever.
  static constexpr std::chrono::milliseconds kDefaultExchangeLimit{60'000};
  // How long a TLS handshake may take once the connection stands, apart from the 30 s
  // connection set-up, so a server that accepts and then stalls is given up on early.
  static constexpr std::chrono::milliseconds kDefaultHandshakeLimit{10'000};

  explicit Client(std::string baseURL, std::shared_ptr<HttpClient> http = DefaultHttpClient());
  Client(std::string baseURL, ServiceOptions options,
         std::shared_ptr<HttpClient> http = DefaultHttpClient());

  // Uploads the whole of `audio` and returns the decoded answer, or an error whose text says
  // which step failed ("failed to do request: ...", "failed to transcribe: 503 ...", ...).
  // Does not retry. Plain http:// is refused unless the host is loopback.
  base::Result<TranscriptionResponse> Transcribe(const AudioSource& audio) const;

  // Changes the limit on one whole exchange (tests use a short one). Not thread-safe: call it
  // before the client is shared.
  void SetExchangeLimit(std::chrono::milliseconds limit) { exchangeLimit_ = limit; }
  void SetHandshakeLimit(std::chrono::milliseconds limit) { handshakeLimit_ = limit; }

  const std::string BaseURL;
  const std::shared_ptr<HttpClient> HTTPClient;
  const ServiceOptions Options;

 private:
  std::chrono::milliseconds exchangeLimit_ = kDefaultExchangeLimit;
  std::chrono::milliseconds handshakeLimit_ = kDefaultHandshakeLimit;
};

}  // namespace quendle::api::client
