// The HTTP library's server (plain or TLS) with every accepted connection served through
// Connection, so the limits on request heads, bodies and time hold for each request, and a
// stop reaches connections that wait for a slow or silent client.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <utility>

#include "server/connection.h"

namespace quendle::server {

template <class Base>
class GuardedServer final : public Base {
 public:
  // Answers a request whose head broke a limit (408 or 431): the library never sees it.
  using Refuse = std::function<void(Connection&, int status)>;

  template <class... BaseArgs>
  GuardedServer(const ConnectionLimits& limits, const std::atomic<bool>& stopping, Refuse refuse,
                BaseArgs&&... base_args)
      : Base(std::forward<BaseArgs>(base_args)...),
        limits_(limits),
        stopping_(stopping),
        refuse_(std::move(refuse)) {}

  // The TLS server's context, which every connection then handshakes with.
  void UseTls(TlsContext* tls) { tls_ = tls; }

 private:
  bool process_and_close_socket(socket_t sock) override {
    Connection connection(sock, tls_, limits_, stopping_);
    ServeConnection(
        connection, limits_.max_requests,
        [this](Connection& c, bool last, bool& closed) {
          return this->process_request(c, last, closed, nullptr);
        },
        refuse_);
    return true;
  }

  const ConnectionLimits limits_;
  const std::atomic<bool>& stopping_;
  const Refuse refuse_;
  TlsContext* tls_ = nullptr;  // plain HTTP
};

}  // namespace quendle::server
