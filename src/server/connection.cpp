#include "server/connection.h"

#include <algorithm>
#include <climits>

#include "server/socket_io.h"

namespace quendle::server {
namespace {

using namespace std::chrono_literals;

constexpr auto kStopCheck = 100ms;
// A write that is under way when the service stops gets this long more: the answer to a
// stopped decode (503) still reaches a client that reads it.
constexpr auto kStopGrace = 200ms;
constexpr size_t kReadChunk = 16 * 1024;
// After an answer that left part of a request unread, some of the rest is read and dropped:
// closing with unread bytes resets the connection, and the peer could lose the answer.
constexpr auto kDrainTime = 500ms;
constexpr size_t kDrainBytes = 1024 * 1024;

thread_local Connection* current_connection = nullptr;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

void AddressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

Connection* CurrentConnection() { return current_connection; }

CurrentConnectionScope::CurrentConnectionScope(Connection& connection) {
  current_connection = &connection;
}
CurrentConnectionScope::~CurrentConnectionScope() { current_connection = nullptr; }

Connection::Connection(socket_t sock, TlsContext* tls, const ConnectionLimits& limits,
                       const std::atomic<bool>& stopping)
    : sock_(sock), tls_(tls), limits_(limits), stopping_(stopping) {
  socket_io::SetNonBlocking(sock_);
}

Connection::~Connection() {
  ssl_.reset();
  if (close_after_answer_ && !stopping_) {
    socket_io::ShutdownWrite(sock_);
    const auto until = Clock::now() + kDrainTime;
    char sink[kReadChunk];
    size_t drained = 0;
    ssize_t n = 0;
    while (drained < kDrainBytes && WaitFor(socket_io::kReadable, until) &&
           (n = socket_io::Receive(sock_, sink, sizeof sink)) > 0) {
      drained += static_cast<size_t>(n);
    }
  }
  socket_io::Close(sock_);
}

bool Connection::WaitFor(short events, Clock::time_point deadline, bool stoppable) {
  bool grace_given = false;
  for (;;) {
    if (stopping_) {
      if (stoppable) return false;
      if (!grace_given) deadline = std::min(deadline, Clock::now() + kStopGrace);
      grace_given = true;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      timed_out_ = true;
      return false;
    }
    const auto slice = std::min<Clock::duration>(deadline - now, kStopCheck);
    const int ready =
        socket_io::Wait(sock_, events, std::chrono::ceil<std::chrono::milliseconds>(slice));
    if (ready > 0) return true;  // readable, writable, or an error the next call reports
    if (ready < 0 && !socket_io::LastCallInterrupted()) return false;
  }
}

bool Connection::Handshake() {
  if (tls_ == nullptr) return true;
  ssl_ = StartTls(*tls_, sock_);
  if (ssl_ == nullptr) return false;
  const auto deadline = Clock::now() + limits_.handshake_time;
  for (;;) {
    short wanted = 0;
    if (TlsHandshake(*ssl_, wanted)) return true;
    if (wanted == 0 || !WaitFor(wanted, deadline)) {
      ssl_.reset();  // no close_notify to a peer that never finished the handshake
      return false;
    }
  }
}

ssize_t Connection::Receive(char* out, size_t size, Clock::time_point deadline) {
  size = std::min<size_t>(size, INT_MAX);
  for (;;) {
    if (stopping_) return -1;
    short wanted = socket_io::kReadable;
    if (ssl_ != nullptr) {
      const ssize_t r = TlsRead(*ssl_, out, size, wanted);
      if (r >= 0) return r;
      if (wanted == 0) return -1;
    } else {
      const ssize_t r = socket_io::Receive(sock_, out, size);
      if (r >= 0) return r;
      if (socket_io::LastCallInterrupted()) continue;
      if (!socket_io::LastCallWouldBlock()) return -1;
    }
    if (!WaitFor(wanted, deadline)) return -1;
  }
}

bool Connection::Fill(Clock::time_point deadline) {
  buffer_.resize(kReadChunk);
  buffer_at_ = 0;
  const ssize_t n = Receive(buffer_.data(), buffer_.size(), deadline);
  buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return n > 0;
}

Connection::Head Connection::ReceiveHead() {
  // Bytes left over from the previous request (pipelining) start the next head.
  buffer_.erase(0, buffer_at_);
  buffer_at_ = 0;
  head_left_ = body_read_ = 0;
  body_too_large_ = body_timed_out_ = timed_out_ = false;

  if (buffer_.empty() && !Fill(Clock::now() + limits_.idle_time)) return Head::kNone;
  request_started_ = Clock::now();
  const auto head_deadline = request_started_ + limits_.head_time;
  size_t searched = 0;
  for (;;) {
    const size_t end = buffer_.find(kHeadEnd, searched);
    const size_t head_bytes = end == std::string::npos ? buffer_.size() : end + kHeadEnd.size();
    const size_t lines =
        static_cast<size_t>(std::count(buffer_.begin(), buffer_.begin() + head_bytes, '\n'));
    // The request line and the blank line are not headers.
    if (head_bytes > limits_.max_head_bytes || lines > limits_.max_header_lines + 2) {
      return Head::kTooLarge;
    }
    if (end != std::string::npos) {
      head_left_ = head_bytes;
      body_deadline_ = Clock::now() + limits_.body_time;
      return Head::kReady;
    }
    searched = buffer_.size() >= kHeadEnd.size() - 1 ? buffer_.size() - (kHeadEnd.size() - 1) : 0;
    char chunk[kReadChunk];
    const auto deadline = std::min(head_deadline, Clock::now() + limits_.idle_time);
    const ssize_t n = Receive(chunk, sizeof chunk, deadline);
    if (n <= 0) return timed_out_ ? Head::kTimedOut : Head::kNone;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::string_view Connection::RequestLine() const {
  std::string_view line(buffer_);
  return line.substr(0, std::min({line.find("\r\n"), line.find('\n'), size_t{256}}));
}

Connection::Clock::time_point Connection::ReadDeadline() const {
  const auto idle = Clock::now() + limits_.idle_time;
  return head_left_ > 0 ? idle : std::min(idle, body_deadline_);
}

ssize_t Connection::read(char* ptr, size_t size) {
  if (buffer_at_ == buffer_.size() && !Fill(ReadDeadline())) {
    if (head_left_ == 0 && timed_out_) body_timed_out_ = true;
    return -1;
  }
  size_t n = std::min(size, buffer_.size() - buffer_at_);
  // The head was measured already; only body bytes count against the upload limit.
  if (head_left_ > 0) {
    n = std::min(n, head_left_);
    head_left_ -= n;
  } else {
    if (body_read_ + n > limits_.max_body_bytes) {
      body_too_large_ = true;
      close_after_answer_ = true;
      return -1;
    }
    body_read_ += n;
  }
  std::copy_n(buffer_.data() + buffer_at_, n, ptr);
  buffer_at_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t Connection::write(const char* ptr, size_t size) {
  const auto deadline = Clock::now() + limits_.idle_time;
  size = std::min<size_t>(size, INT_MAX);
  for (;;) {
    short wanted = socket_io::kWritable;
    if (ssl_ != nullptr) {
      const ssize_t r = TlsWrite(*ssl_, ptr, size, wanted);
      if (r > 0) return r;
      if (wanted == 0) return -1;
    } else {
      const ssize_t r = socket_io::Send(sock_, ptr, size);
      if (r >= 0) return r;
      if (socket_io::LastCallInterrupted()) continue;
      if (!socket_io::LastCallWouldBlock()) return -1;
    }
    if (!WaitFor(wanted, deadline, /*stoppable=*/false)) return -1;
  }
}

void Connection::SendRaw(std::string_view bytes) {
  close_after_answer_ = true;
  while (!bytes.empty()) {
    const ssize_t n = write(bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool Connection::PeerGone() const {
  return socket_io::PeerHungUp(sock_);
}

bool Connection::is_readable() const {
  if (buffer_at_ < buffer_.size() || (ssl_ != nullptr && TlsPending(*ssl_))) return true;
  return socket_io::Wait(sock_, socket_io::kReadable, std::chrono::milliseconds(0)) > 0;
}

bool Connection::is_writable() const {
  return !stopping_ && socket_io::Wait(sock_, socket_io::kWritable, std::chrono::milliseconds(0)) > 0;
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    AddressOf(addr, ip, port);
  }
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    AddressOf(addr, ip, port);
  }
}

}  // namespace quendle::server
