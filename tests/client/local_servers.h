// Real servers on 127.0.0.1 for the client tests: a cpp-httplib server that records what it
// received, and a raw socket server for answers no well-behaved server gives.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quendle::api::client::testing {

// "" when equal, else where the two byte strings first differ (short, for large bodies).
inline std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i);
}

// What a server saw of one request.
struct SeenRequest {
  std::string Method, Path, Body;
  httplib::Headers Headers;
  std::string Header(const std::string& name) const {
    auto it = Headers.find(name);
    return it == Headers.end() ? "" : it->second;
  }
  bool HasHeader(const std::string& name) const { return Headers.count(name) > 0; }
};

// A cpp-httplib server on an ephemeral port, listening on its own thread until destroyed.
class HttpServer {
 public:
  explicit HttpServer(std::unique_ptr<httplib::Server> server = nullptr);
  ~HttpServer();

  // Routes a method + path to `handler`, recording each request before the handler runs.
  void Handle(const std::string& method, const std::string& path,
              std::function<void(const httplib::Request&, httplib::Response&)> handler);
  // Starts listening; the port is fixed from here on.
  void Start();
  std::string URL() const;  // "http://127.0.0.1:port" (or https)
  int Port() const { return port_; }
  std::vector<SeenRequest> Seen() const;

 private:
  void Record(const httplib::Request& req);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex seenMutex_;
  std::vector<SeenRequest> seen_;
};

// One request as a RawServer read it: the head up to the blank line, and the body of its
// Content-Length.
struct RawRequest {
  std::string Head, Body;
  std::string Boundary() const;
};

// A plain TCP server on an ephemeral port; each accepted connection is handed to `serve`, one
// at a time, on the server's thread. `serve` should return soon after Stopping() turns true.
class RawServer {
 public:
  using Serve = std::function<void(RawServer& server, int fd)>;
  explicit RawServer(Serve serve);
  ~RawServer();

  int Port() const { return port_; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool Stopping() const { return stopping_; }
  // The requests read so far by ReadRequest.
  std::vector<RawRequest> Requests() const;

  // Reads and records one request with its body; nothing when the peer went away.
  std::optional<RawRequest> ReadRequest(int fd);
  // Reads exactly `n` body bytes; false on failure.
  bool ReadBody(int fd, size_t n, std::string& out);
  static void WriteAll(int fd, const std::string& bytes);

 private:
  // Waits up to 5 s for `fd` to have data; gives up early when the server stops.
  bool WaitReadable(int fd) const;

  Serve serve_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex requestsMutex_;
  std::vector<RawRequest> requests_;
};

// Sets or unsets an environment variable for the scope, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace quendle::api::client::testing
