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
  return base::Wrapped("failed to set up HTTPS",
                       base::Error("this build of quendle-transcribe has no TLS; serve plain "
                                   "HTTP on a loopback address instead"));
}

}  // namespace quendle::server
