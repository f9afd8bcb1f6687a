// One client connection of quendle-transcribe, from accept to close, on the worker thread that
// serves it. The HTTP library reads requests through this stream, so the service decides how
// much a client may send and how long it may take: a whole request head must arrive within a
// few seconds and fit a small buffer, a body within the upload limit and the program's own
// exchange time, and no read or write waits on a silent peer for long. Every wait also ends
// within a tenth of a second once the service is stopping.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "server/connection_limits.h"
#include "server/connection_tls.h"

namespace quendle::server {

class Connection final : public httplib::Stream {
 public:
  enum class Head {
    kReady,     // a whole request head is buffered; the library may read it
    kNone,      // no request came: end of stream, silence, the service is stopping
    kTimedOut,  // a request started but its head did not arrive in time
    kTooLarge,  // more header bytes or lines than the limits allow
  };

  // Takes over `sock`; `tls` is the server's TLS context, or nullptr for plain HTTP.
  Connection(socket_t sock, TlsContext* tls, const ConnectionLimits& limits,
             const std::atomic<bool>& stopping);
  ~Connection() override;  // closes the socket, after draining an unread request briefly
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The TLS handshake, within its time limit; true at once for plain HTTP.
  bool Handshake();

  // Waits for the next request and buffers its whole head, without consuming it.
  Head ReceiveHead();
  // The buffered request line, for the log of a request refused before it was parsed.
  std::string_view RequestLine() const;
  std::chrono::steady_clock::time_point RequestStarted() const { return request_started_; }

  // Sends a whole answer of the service's own (a refusal) and asks for the connection to end.
  void SendRaw(std::string_view bytes);

  // While a request is handled: true when the client has closed its side (it stopped
  // waiting for the answer).
  bool PeerGone() const;
  bool Stopping() const { return stopping_.load(); }
  // Why the last read of a body failed, if it failed on a limit.
  bool BodyTooLarge() const { return body_too_large_; }
  bool BodyTimedOut() const { return body_timed_out_; }
  // Ends the connection after the current answer (its request may not have been read whole).
  void CloseAfterAnswer() { close_after_answer_ = true; }
  bool ClosingAfterAnswer() const { return close_after_answer_; }

  // httplib::Stream: what the library reads and writes through.
  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  using Clock = std::chrono::steady_clock;

  // One transport read into `out` by the deadline: bytes, 0 at end of stream, -1 otherwise.
  ssize_t Receive(char* out, size_t size, Clock::time_point deadline);
  // Polls for `events` until the deadline, in short slices that notice a stop: a stoppable
  // wait ends at once, any other gets a short grace.
  bool WaitFor(short events, Clock::time_point deadline, bool stoppable = true);
  // Refills the empty buffer with one transport read.
  bool Fill(Clock::time_point deadline);
  Clock::time_point ReadDeadline() const;

  const socket_t sock_;
  TlsSessionPtr ssl_;
  TlsContext* const tls_;
  const ConnectionLimits limits_;
  const std::atomic<bool>& stopping_;

  std::string buffer_;  // received, not yet read by the library
  size_t buffer_at_ = 0;
  bool timed_out_ = false;

  Clock::time_point request_started_{};
  Clock::time_point body_deadline_{};
  size_t head_left_ = 0;  // bytes of the buffered head the library has not read yet
  size_t body_read_ = 0;
  bool body_too_large_ = false;
  bool body_timed_out_ = false;
  bool close_after_answer_ = false;
};

// The connection the calling worker thread is serving, or nullptr outside a request.
Connection* CurrentConnection();

// Serves requests on `connection` until it ends: `serve` is the library's request processing
// (close_connection: the answer must close the connection; sets connection_closed when the
// request asked to close). `refuse` answers a head that broke a limit (408 or 431).
template <class Serve, class Refuse>
void ServeConnection(Connection& connection, int max_requests, Serve serve, Refuse refuse);

// Implementation detail of ServeConnection: marks `connection` current on this thread.
class CurrentConnectionScope {
 public:
  explicit CurrentConnectionScope(Connection& connection);
  ~CurrentConnectionScope();
};

template <class Serve, class Refuse>
void ServeConnection(Connection& connection, int max_requests, Serve serve, Refuse refuse) {
  if (!connection.Handshake()) return;
  CurrentConnectionScope current(connection);
  for (int served = 0; served < max_requests; ++served) {
    const Connection::Head head = connection.ReceiveHead();
    if (head == Connection::Head::kNone) return;
    if (head != Connection::Head::kReady) {
      refuse(connection, head == Connection::Head::kTimedOut ? 408 : 431);
      return;
    }
    bool closed = false;
    const bool last = served + 1 == max_requests;
    if (!serve(connection, last, closed) || closed || connection.ClosingAfterAnswer()) return;
  }
}

}  // namespace quendle::server
