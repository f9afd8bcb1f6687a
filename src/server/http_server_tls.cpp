#include <httplib.h>

#include "server/guarded_server.h"
#include "server/http_server.h"

namespace quendle::server {

base::Result<std::unique_ptr<httplib::Server>> NewTlsServer(const HttpServerConfig& config,
                                                           const std::atomic<bool>& stopping) {
  auto tls = std::make_unique<GuardedServer<httplib::SSLServer>>(
      config.limits, stopping, config.refuse, config.cert_file.c_str(), config.key_file.c_str());
  if (!tls->is_valid()) {
    return base::Wrapped("failed to set up HTTPS",
                         base::Error("cannot use certificate " + config.cert_file + " with key " +
                                     config.key_file));
  }
  tls->UseTls(tls->ssl_context());
  return tls;
}

}  // namespace quendle::server
