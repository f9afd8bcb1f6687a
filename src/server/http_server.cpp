#include <httplib.h>

#include "server/guarded_server.h"
#include "server/http_server.h"

namespace quendle::server {

base::Result<std::unique_ptr<httplib::Server>> NewHttpServer(const HttpServerConfig& config,
                                                            const std::atomic<bool>& stopping) {
  if (config.cert_file.empty() && config.key_file.empty()) {
    return std::make_unique<GuardedServer<httplib::Server>>(config.limits, stopping,
                                                            config.refuse);
  }
  return NewTlsServer(config, stopping);
}

}  // namespace quendle::server
