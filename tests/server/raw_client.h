// A client on a plain socket for requests that no well-behaved HTTP client would send: bodies
// without a length, endless chunks, thousands of headers, bytes dribbled one at a time. The
// request is produced piece by piece while the answer is read, so a test sees whether the
// service answered before the client had sent everything.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quendle::server::testing {

inline int ConnectLoopback(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    throw std::runtime_error("connect failed");
  }
  return sock;
}

struct RawAnswer {
  int status = 0;     // 0: no status line arrived
  std::string text;   // the whole answer as received
  uint64_t sent = 0;  // request bytes the service took before it answered or closed
  std::string Body() const {
    size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? "" : text.substr(end + 4);
  }
};

// Produces the request: returns the next piece, or nullopt when the request is complete.
using RequestPieces = std::function<std::optional<std::string>()>;

// Sends the pieces on one thread while the answer is read on this one, until the service
// closes the connection or `patience` passes without a byte of answer.
inline RawAnswer Exchange(int port, RequestPieces pieces,
                          std::chrono::seconds patience = std::chrono::seconds(60)) {
  const int sock = ConnectLoopback(port);
  RawAnswer answer;
  std::atomic<uint64_t> sent{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    while (!done) {
      std::optional<std::string> piece = pieces();
      if (!piece) return;
      for (size_t at = 0; at < piece->size() && !done;) {
        ssize_t n = ::send(sock, piece->data() + at, piece->size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
        sent += static_cast<uint64_t>(n);
      }
    }
  });
  char buf[4096];
  for (;;) {
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(patience.count() * 1000)) <= 0) break;
    ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.text.append(buf, static_cast<size_t>(n));
  }
  done = true;
  ::shutdown(sock, SHUT_RDWR);
  sender.join();
  ::close(sock);
  answer.sent = sent;
  if (answer.text.starts_with("HTTP/1.1 ") && answer.text.size() >= 12) {
    answer.status = std::stoi(answer.text.substr(9, 3));
  }
  return answer;
}

// The whole request at once.
inline RequestPieces Whole(std::string request) {
  return [request = std::move(request), given = false]() mutable -> std::optional<std::string> {
    if (given) return std::nullopt;
    given = true;
    return request;
  };
}

// `head`, then `count` copies of `piece`, then `tail`.
inline RequestPieces Repeated(std::string head, uint64_t count, std::string piece,
                              std::string tail = "") {
  return [=, step = uint64_t{0}]() mutable -> std::optional<std::string> {
    const uint64_t at = step++;
    if (at == 0) return head;
    if (at <= count) return piece;
    if (at == count + 1) return tail;
    return std::nullopt;
  };
}

}  // namespace quendle::server::testing
