// The service's HTTP server object, every connection served through Connection: plain HTTP,
// or HTTPS with a PEM certificate and key where the build has TLS (NewTlsServer comes from
// http_server_tls.cpp with OpenSSL; http_server_plain.cpp, for builds without OpenSSL such as
// Windows, refuses a certificate).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "server/connection_limits.h"

namespace httplib {
class Server;
}

namespace quendle::server {

class Connection;

struct HttpServerConfig {
  // Both names empty: plain HTTP. Both given: HTTPS.
  std::string cert_file;
  std::string key_file;
  ConnectionLimits limits;
  // Answers a request whose head broke a limit (408 or 431).
  std::function<void(Connection&, int status)> refuse;
};

// `stopping` tells every connection to end; it must outlive the server.
base::Result<std::unique_ptr<httplib::Server>> NewHttpServer(const HttpServerConfig& config,
                                                            const std::atomic<bool>& stopping);
// The HTTPS case of NewHttpServer, one implementation per build.
base::Result<std::unique_ptr<httplib::Server>> NewTlsServer(const HttpServerConfig& config,
                                                           const std::atomic<bool>& stopping);

}  // namespace quendle::server
