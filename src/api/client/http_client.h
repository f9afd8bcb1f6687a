// The HTTP client behind Client: libcurl with the settings the transcription exchange relies on
// (HTTP/2 over TLS when offered, system trust roots, proxy variables, gzip, at most 10
// redirects after 301/302/303/307/308, 30 s connection set-up, 10 s TLS handshake, TCP
// keep-alive). Finished transfers hand their curl handle
// back to a small pool, so the next request reuses the open connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/client/client.h"
#include "base/error.h"

namespace quendle::api::client {

// One POST whose body is streamed from `Body` (sent with a Content-Length, never chunked).
struct HttpPost {
  std::string URL;
  std::string ContentType;
  const AudioSource* Body = nullptr;
  // The whole exchange, from the start to the answer's last byte.
  std::chrono::milliseconds Timeout{60'000};
  // Each TLS handshake, from the TCP connection to the end of the handshake; the failure's
  // cause is "TLS handshake timeout".
  std::chrono::milliseconds HandshakeTimeout{10'000};
  // The answer body is read only for this status (kAnyStatus: for every final status); any
  // other status is returned unread.
  static constexpr long kAnyStatus = 0;
  long ReadBodyStatus = 200;
  // Sent as "Authorization: Bearer ..." when not empty; curl drops it on a redirect to another
  // host.
  std::string BearerToken;
  // A PEM file of certificate authorities to verify the server against instead of the
  // system's trust roots; empty: the system's.
  std::string CAFile;
  // A longer answer body is cut off and reported as BodyError.
  size_t MaxBodyBytes = 16u << 20;
};

struct HttpResponse {
  long StatusCode = 0;
  // The code and the reason phrase: "503 Service Unavailable". The server's phrase on
  // HTTP/1.1; the standard one when the server sends none (always so on HTTP/2).
  std::string Status;
  std::string Body;
  // Set when the answer's head arrived but reading its body failed or was cut off.
  std::optional<base::Error> BodyError;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the POST and returns the final answer (after redirects). An error means no answer
  // head arrived; its text is `Post "URL": ` and the cause.
  base::Result<HttpResponse> Post(const HttpPost& post) const;

  // "Quendle/<version> libcurl/<libcurl version>", e.g. "Quendle/alpha-0.0.1 libcurl/7.88.1".
  static std::string UserAgent();

 private:
  void* TakeHandle() const;
  void GiveBackHandle(void* handle) const;

  // Idle curl handles; each keeps its own connection cache, which survives between requests.
  mutable std::mutex idleHandlesMutex_;
  mutable std::vector<void*> idleHandles_;
};

}  // namespace quendle::api::client
